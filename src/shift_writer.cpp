#include "shift_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBanner = "QUILLROT (Tessarine) SHIFT:\n\n";

// Shift 0 stands for "unknown"; these bound the shifts written instead.
constexpr std::int32_t kLowestShift = -128;
constexpr std::int32_t kHighestShift = 128;

// Large enough that each write costs little next to the bytes it carries, small enough
// to stay in the processor's cache.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// Hands `bytes` to `sink` as a text file holds them: under CR LF rules every LF goes
// out as CR LF.
bool WriteText(std::string_view bytes, TextRules rules, const ByteSink& sink) {
  if (!rules.writesCrLf) {
    return sink(bytes);
  }
  std::string translated;
  translated.reserve(bytes.size() + bytes.size() / 8);
  for (const char byte : bytes) {
    if (byte == '\n') {
      translated += '\r';
    }
    translated += byte;
  }
  return sink(translated);
}

// Shifts `text` a block at a time into `block` and hands each block on.
bool WriteSection(std::string_view text, std::int32_t shift, TextRules rules, char* block,
                  const ByteSink& sink) {
  const std::string header = "\n\nShift: " + std::to_string(shift) + "\n---------------------\n";
  if (!WriteText(header, rules, sink)) {
    return false;
  }
  // Only the low 8 bits of the shift act on a byte.
  const auto delta = static_cast<unsigned char>(shift);
  for (std::size_t start = 0; start < text.size(); start += kBlockSize) {
    const std::size_t count = std::min(kBlockSize, text.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
      block[i] = static_cast<char>(static_cast<unsigned char>(text[start + i]) + delta);
    }
    if (!WriteText(std::string_view(block, count), rules, sink)) {
      return false;
    }
  }
  return true;
}

// Where the output really goes: a symbolic link is replaced by the file it names, not
// by a file of its own.
fs::path FollowLinks(fs::path name) {
  constexpr int kMostLinks = 40;  // beyond this the system itself calls it a loop
  std::error_code error;
  for (int link = 0; link < kMostLinks && fs::is_symlink(name, error); ++link) {
    const fs::path target = fs::read_symlink(name, error);
    if (error) {
      break;
    }
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
  return name;
}

// Devices, pipes and folders cannot be replaced by a new file; they are opened as
// they are, and a folder then fails to open.
bool IsReplaceable(const fs::path& name) {
  std::error_code error;
  return !fs::is_directory(name, error) && !IsDeviceOrPipe(name);
}

WriteResult WriteInto(int file, std::string_view text, std::int32_t shift) {
  const bool written =
      WriteShifted(text, shift, PlatformTextRules(),
                   [file](std::string_view bytes) { return WriteAll(file, bytes); });
  const bool closed = CloseFile(file);
  return written && closed ? WriteResult::kWritten : WriteResult::kCannotWrite;
}

// What a new file gets unless the user's file creation mask says otherwise.
constexpr fs::perms kNewFilePermissions = fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::group_write |
                                          fs::perms::others_read | fs::perms::others_write;

// Creates a file in the target's folder under a name that nothing else uses: the file
// is created only if the name is free, so a clash means another try with another name.
int CreateBeside(const fs::path& target, fs::perms permissions, fs::path& created) {
  constexpr int kTries = 8;
  std::random_device random;
  std::uniform_int_distribution<std::uint64_t> anyNumber;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::array<char, 17> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + 16, anyNumber(random), 16);
    created = target.parent_path() / (".quillrot-" + std::string(digits.data(), end.ptr) + ".tmp");
    const int file = OpenForWriting(created, OpenMode::kNewOnly, permissions);
    if (file >= 0) {
      return file;
    }
  }
  return -1;
}

// Writes a new file beside `target` and puts it in the target's place only once it is
// whole. It starts with the permissions of the file it replaces, so that a private
// file's new text is never readable by others, even while it is being written.
WriteResult WriteAndReplace(const fs::path& target, std::string_view text, std::int32_t shift) {
  std::error_code missing;
  const fs::file_status old = fs::status(target, missing);
  const bool replacing = fs::exists(old);
  const fs::perms permissions = replacing ? old.permissions() : kNewFilePermissions;

  fs::path created;
  const int file = CreateBeside(target, permissions, created);
  if (file < 0) {
    return WriteResult::kCannotOpen;
  }
  std::error_code error;
  if (WriteInto(file, text, shift) == WriteResult::kWritten) {
    // The creation mask may have taken bits the old file had.
    if (replacing) {
      fs::permissions(created, permissions, error);
    }
    if (!error) {
      fs::rename(created, target, error);
    }
    if (!error) {
      return WriteResult::kWritten;
    }
  }
  fs::remove(created, error);
  return WriteResult::kCannotWrite;
}

}  // namespace

bool WriteShifted(std::string_view text, std::int32_t shift, TextRules rules,
                  const ByteSink& sink) {
  if (!WriteText(kBanner, rules, sink)) {
    return false;
  }
  const std::unique_ptr<char[]> block(new char[std::min(kBlockSize, text.size())]);
  if (shift != 0) {
    return WriteSection(text, shift, rules, block.get(), sink);
  }
  for (std::int32_t each = kLowestShift; each <= kHighestShift; ++each) {
    if (!WriteSection(text, each, rules, block.get(), sink)) {
      return false;
    }
  }
  return true;
}

WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName) {
  // The system would see only the part before a NUL byte, which names another file.
  if (outputName.find('\0') != std::string::npos) {
    return WriteResult::kCannotOpen;
  }
  const fs::path target = FollowLinks(outputName);
  if (IsReplaceable(target)) {
    return WriteAndReplace(target, text, shift);
  }
  const int file = OpenForWriting(target, OpenMode::kTruncate, kNewFilePermissions);
  if (file < 0) {
    return WriteResult::kCannotOpen;
  }
  return WriteInto(file, text, shift);
}
