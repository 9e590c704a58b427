#include "quillrot/input_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/growth.h"
#include "core/line_ends.h"
#include "platform/memory.h"

std::int64_t GetSize(const std::string& name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

// The exponent has three digits because the tool has always printed it so on Windows,
// and the report should read the same on every platform.
std::string FormatSize(std::int64_t bytes) {
  std::array<char, 32> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(),
                                     static_cast<double>(bytes), std::chars_format::general, 6);
  std::string text(digits.data(), written.ptr);
  const std::size_t exponent = text.find('e');
  if (exponent != std::string::npos) {
    const std::size_t firstDigit = exponent + 2;  // past the 'e' and its sign
    const std::size_t exponentDigits = text.size() - firstDigit;
    if (exponentDigits < 3) {
      text.insert(firstDigit, 3 - exponentDigits, '0');
    }
  }
  return text;
}

namespace {

// Reads take 64 KiB at a time, so that the block the system copies into is still in the
// processor's nearest cache when its lines are copied out of it. Blocks of a mebibyte,
// which outgrow that cache, made the system's copy a third slower.
constexpr std::size_t kReadBlock = std::size_t{1} << 16;

}  // namespace

void TextStore::MakeRoom(std::size_t more) {
  const std::size_t capacity = GrownCapacity(room_, used_ + more);
  if (capacity == room_) {
    return;
  }
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
  PreferLargePages(larger.get(), capacity);
  std::copy_n(bytes_.get(), used_, larger.get());
  bytes_ = std::move(larger);
  room_ = capacity;
}

LoadedText LoadText(std::istream& in, std::int64_t sizeHint, TextRules rules) {
  LoadedText text;
  const auto expected = static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0));
  text.content.MakeRoom(LineEndRemover::Room(expected));
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kReadBlock);
  LineEndRemover remover(rules);
  while (!remover.ended()) {
    in.read(block.get(), static_cast<std::streamsize>(kReadBlock));
    const std::string_view bytes(block.get(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      text.status = LoadedText::Status::kCannotRead;
      return text;
    }
    text.content.MakeRoom(LineEndRemover::Room(bytes.size()));
    char* const end = text.content.data() + text.content.size();
    text.content.resize(text.content.size() + remover.Remove(bytes, end));
    if (in.eof()) {
      break;
    }
  }
  char* const end = text.content.data() + text.content.size();
  text.content.resize(text.content.size() + remover.Finish(end));
  text.lines = remover.lineEnds() + 1;
  return text;
}
