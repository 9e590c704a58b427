#include "input_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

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

// Reads are at least this large once the expected size is used up, so that a text
// that outgrows its hint, or a pipe, is still read in few calls.
constexpr std::size_t kMinimumRead = 1 << 16;

constexpr char kCtrlZ = '\x1a';

// Appends everything `in` holds to `content`. Returns false when a read fails.
bool ReadAll(std::istream& in, std::string& content, TextRules rules) {
  for (;;) {
    const std::size_t start = content.size();
    const std::size_t room = std::max(content.capacity() - start, kMinimumRead);
    content.resize(start + room);
    in.read(content.data() + start, static_cast<std::streamsize>(room));
    content.resize(start + static_cast<std::size_t>(in.gcount()));

    if (rules.endsAtCtrlZ) {
      const void* ctrlZ = std::memchr(content.data() + start, kCtrlZ, content.size() - start);
      if (ctrlZ != nullptr) {
        content.resize(static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - content.data()));
        return true;
      }
    }
    if (in.bad()) {
      return false;
    }
    // Testing for the end before growing keeps a store reserved to the exact size of
    // the file from doubling for a read that would find nothing.
    if (in.eof() || in.peek() == std::istream::traits_type::eof()) {
      return !in.bad();
    }
  }
}

// Removes every LF, and every CR right before one, moving the rest of `content` down
// in place. Returns the number of LFs removed. The loop does the same work for every
// byte, so its cost does not depend on how long the lines are.
std::int64_t DropLineEnds(std::string& content) {
  char* const bytes = content.data();
  std::size_t kept = 0;
  std::int64_t lineEnds = 0;
  char previous = '\0';
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char byte = bytes[i];
    const bool isLineEnd = byte == '\n';
    const bool endsCrLf = isLineEnd && previous == '\r';
    bytes[kept] = byte;
    kept = kept + static_cast<std::size_t>(!isLineEnd) - static_cast<std::size_t>(endsCrLf);
    lineEnds += static_cast<std::int64_t>(isLineEnd);
    previous = byte;
  }
  content.resize(kept);
  return lineEnds;
}

}  // namespace

LoadedText LoadText(std::istream& in, std::int64_t sizeHint, TextRules rules) {
  LoadedText text;
  text.content.reserve(static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0)));
  if (!ReadAll(in, text.content, rules)) {
    text.status = LoadedText::Status::kCannotRead;
    return text;
  }
  text.lines = DropLineEnds(text.content) + 1;
  return text;
}
