#include "quillrot/output_file.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// What a new file gets unless the user's file creation mask says otherwise.
constexpr fs::perms kNewFilePermissions = fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::group_write |
                                          fs::perms::others_read | fs::perms::others_write;

// A name in `target`'s folder that nothing else is likely to use; the file is created
// only if the name is free all the same.
fs::path TemporaryNameBeside(const OutputPlace& target) {
  std::random_device random;
  std::uniform_int_distribution<std::uint64_t> anyNumber;
  std::array<char, 16> digits{};
  const auto end =
      std::to_chars(digits.data(), digits.data() + digits.size(), anyNumber(random), 16);
  return target.name.parent_path() / (".quillrot-" + std::string(digits.data(), end.ptr) + ".tmp");
}

NewFile CreateBesideUnderFreshName(const OutputPlace& target, fs::perms permissions) {
  constexpr int kTries = 8;
  NewFile created;
  for (int attempt = 0; attempt < kTries && !created.file; ++attempt) {
    created = CreateBeside(target, TemporaryNameBeside(target), permissions);
  }
  return created;
}

// A new file whose group is not the old one's gives that group no more than the old
// file gave others: its members may have been among them.
fs::perms NoMoreForAnotherGroup(fs::perms permissions) {
  const auto bits = static_cast<unsigned>(permissions);
  const unsigned others = bits & 07;
  const unsigned group = (bits >> 3) & 07;
  return static_cast<fs::perms>((bits & ~070U) | ((group & others) << 3));
}

}  // namespace

OutputFile::OutputFile(OutputPlace place) : place_(std::move(place)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : way_(other.way_),
      place_(std::exchange(other.place_, OutputPlace{})),
      newFile_(std::exchange(other.newFile_, NewFile{})),
      targetFile_(std::move(other.targetFile_)),
      finalPermissions_(other.finalPermissions_),
      finished_(std::exchange(other.finished_, true)),
      emptied_(other.emptied_) {}

OutputFile::~OutputFile() { Abandon(); }

std::optional<OutputFile> OutputFile::Open(const std::string& name) {
  // The system would see only the part before a NUL byte, which names another file.
  if (name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::optional<OutputPlace> place = FindPlace(name);
  if (!place) {
    return std::nullopt;
  }
  OutputFile output(std::move(*place));
  const FileFacts facts = LookUpForWriting(output.place_);
  if (facts.kind == FileFacts::Kind::kRefused) {
    return std::nullopt;
  }
  // Else a file cut short by the limit would be left as it is, named or in place.
  ReportFileSizeLimitAsWriteErrors();

  bool opened = true;
  switch (facts.kind) {
    case FileFacts::Kind::kOwnFile:
      ReportBrokenPipesAsWriteErrors();
      output.way_ = Way::kOwnFile;
      break;
    case FileFacts::Kind::kDeviceOrPipe:
      ReportBrokenPipesAsWriteErrors();
      opened = output.OpenTargetItself(Way::kDeviceOrPipe, facts);
      break;
    case FileFacts::Kind::kRegularFile:
      opened = MayReplace(output.place_, facts) ? output.OpenNewFileBeside(facts)
                                                : output.OpenTargetItself(Way::kInPlace, facts);
      break;
    default:
      opened = output.OpenNewFileBeside(facts);
      break;
  }
  if (!opened) {
    return std::nullopt;
  }
  return output;
}

bool OutputFile::OpenTargetItself(Way way, const FileFacts& facts) {
  way_ = way;
  targetFile_ = OpenToWriteInPlace(place_, facts);
  return static_cast<bool>(targetFile_);
}

bool OutputFile::OpenNewFileBeside(const FileFacts& facts) {
  way_ = Way::kNewFileBeside;
  const bool replacing = facts.kind == FileFacts::Kind::kRegularFile;
  // It starts with no more access than the file it replaces, so that a private file's
  // new text is never readable by others, even while it is being written.
  const fs::perms startingPermissions =
      replacing ? facts.permissions & fs::perms::all : kNewFilePermissions;
  newFile_ = CreateBesideUnderFreshName(place_, startingPermissions);
  if (!newFile_.file) {
    return false;
  }
  if (replacing) {
    // Before the owner changes, which may take the right to set them away.
    finalPermissions_ = CopyAttributes(place_, facts, newFile_);
    if (!TakeOwnerAndGroup(newFile_, facts)) {
      finalPermissions_ = NoMoreForAnotherGroup(*finalPermissions_);
    }
    // The creation mask may have taken bits the old file had.
    if (!SetPermissions(newFile_, *finalPermissions_)) {
      return false;
    }
  }
  return true;
}

bool OutputFile::Write(std::string_view bytes) {
  switch (way_) {
    case Way::kNewFileBeside:
      return WriteAll(newFile_.file.get(), bytes);
    case Way::kOwnFile:
      return WriteAll(place_.ownFile.get(), bytes);
    default:
      return EmptiedIfInPlace() && WriteAll(targetFile_.get(), bytes);
  }
}

bool OutputFile::EmptiedIfInPlace() {
  if (way_ == Way::kInPlace && !emptied_) {
    emptied_ = EmptyFile(targetFile_.get());
    return emptied_;
  }
  return true;
}

bool OutputFile::Commit() {
  if (finished_) {
    return false;
  }
  finished_ = true;
  if (way_ == Way::kNewFileBeside) {
    // Again, since writing takes the set-user-ID and set-group-ID bits away.
    if (finalPermissions_ && !SetPermissions(newFile_, *finalPermissions_)) {
      Discard(newFile_);
      return false;
    }
    return PutInPlace(newFile_, place_);
  }
  // What the run's own file holds beyond the output is not this run's to sync.
  if (way_ == Way::kOwnFile) {
    return true;
  }
  // Devices and pipes have no disk to sync to.
  const bool synced =
      way_ == Way::kDeviceOrPipe || (EmptiedIfInPlace() && SyncFile(targetFile_.get()));
  const bool closed = targetFile_.Close();
  return synced && closed;
}

void OutputFile::Abandon() {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (way_ == Way::kNewFileBeside) {
    Discard(newFile_);
  } else {
    targetFile_.Reset();
  }
}

bool OutputFile::WritesInPlace() const { return way_ == Way::kInPlace; }
