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

// Where the output really goes: a symbolic link is replaced by the file it names, not
// by a file of its own. Nothing when the links make a loop, or lead through a link the
// system itself might refuse to follow: following them here would get past its check.
std::optional<fs::path> FollowLinks(fs::path name) {
  constexpr int kMostLinks = 40;  // beyond this the system itself calls it a loop
  for (int link = 0; link <= kMostLinks; ++link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(name, error);
    // Not a link, or one the system will not show: the lookup then says what it is.
    if (error) {
      return name;
    }
    if (!MayFollowLink(name)) {
      return std::nullopt;
    }
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
  return std::nullopt;
}

// A name in `target`'s folder that nothing else is likely to use; the file is created
// only if the name is free all the same.
fs::path TemporaryNameBeside(const fs::path& target) {
  std::random_device random;
  std::uniform_int_distribution<std::uint64_t> anyNumber;
  std::array<char, 16> digits{};
  const auto end =
      std::to_chars(digits.data(), digits.data() + digits.size(), anyNumber(random), 16);
  return target.parent_path() / (".quillrot-" + std::string(digits.data(), end.ptr) + ".tmp");
}

NewFile CreateBesideUnderFreshName(const fs::path& target, fs::perms permissions) {
  constexpr int kTries = 8;
  NewFile created;
  for (int attempt = 0; attempt < kTries && created.file < 0; ++attempt) {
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

OutputFile::OutputFile(Way way, fs::path target) : way_(way), target_(std::move(target)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : way_(other.way_),
      target_(std::move(other.target_)),
      newFile_(std::move(other.newFile_)),
      targetFile_(other.targetFile_),
      finalPermissions_(other.finalPermissions_),
      finished_(other.finished_) {
  other.finished_ = true;
}

OutputFile::~OutputFile() { Abandon(); }

std::optional<OutputFile> OutputFile::Open(const std::string& name) {
  // The system would see only the part before a NUL byte, which names another file.
  if (name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const std::optional<fs::path> target = FollowLinks(name);
  if (!target) {
    return std::nullopt;
  }
  const FileFacts facts = LookUpForWriting(*target);
  if (facts.kind == FileFacts::Kind::kRefused) {
    return std::nullopt;
  }
  // Else a file cut short by the limit would be left as it is, named or in place.
  ReportFileSizeLimitAsWriteErrors();

  if (facts.kind == FileFacts::Kind::kDeviceOrPipe) {
    ReportBrokenPipesAsWriteErrors();
    return OpenTargetItself(Way::kDeviceOrPipe, *target);
  }
  if (facts.kind == FileFacts::Kind::kRegularFile && !MayReplace(*target, facts)) {
    return OpenTargetItself(Way::kInPlace, *target);
  }
  return OpenNewFileBeside(*target, facts);
}

std::optional<OutputFile> OutputFile::OpenTargetItself(Way way, const fs::path& target) {
  OutputFile output(way, target);
  output.targetFile_ = OpenToWriteInPlace(target);
  if (output.targetFile_ < 0) {
    return std::nullopt;
  }
  return output;
}

std::optional<OutputFile> OutputFile::OpenNewFileBeside(const fs::path& target,
                                                        const FileFacts& facts) {
  OutputFile output(Way::kNewFileBeside, target);
  const bool replacing = facts.kind == FileFacts::Kind::kRegularFile;
  // It starts with no more access than the file it replaces, so that a private file's
  // new text is never readable by others, even while it is being written.
  const fs::perms startingPermissions =
      replacing ? facts.permissions & fs::perms::all : kNewFilePermissions;
  output.newFile_ = CreateBesideUnderFreshName(target, startingPermissions);
  if (output.newFile_.file < 0) {
    return std::nullopt;
  }
  if (replacing) {
    output.finalPermissions_ = facts.permissions;
    if (!TakeOwnerAndGroup(output.newFile_, facts)) {
      output.finalPermissions_ = NoMoreForAnotherGroup(facts.permissions);
    }
    // The creation mask may have taken bits the old file had.
    if (!SetPermissions(output.newFile_, *output.finalPermissions_)) {
      return std::nullopt;
    }
  }
  return output;
}

bool OutputFile::Write(std::string_view bytes) {
  return WriteAll(way_ == Way::kNewFileBeside ? newFile_.file : targetFile_, bytes);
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
    return PutInPlace(newFile_, target_);
  }
  // Devices and pipes have no disk to sync to.
  const bool synced = way_ == Way::kDeviceOrPipe || SyncFile(targetFile_);
  const bool closed = CloseFile(targetFile_);
  targetFile_ = -1;
  return synced && closed;
}

void OutputFile::Abandon() {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (way_ == Way::kNewFileBeside) {
    Discard(newFile_);
  } else if (targetFile_ >= 0) {
    CloseFile(targetFile_);
    targetFile_ = -1;
  }
}
