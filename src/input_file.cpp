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

// Reads take 64 KiB at a time, so that the block the system copies into is still in the
// processor's nearest cache when its lines are copied out of it. Blocks of a mebibyte,
// which outgrow that cache, made the system's copy a third slower.
constexpr std::size_t kReadBlock = std::size_t{1} << 16;

constexpr char kCtrlZ = '\x1a';

}  // namespace

void TextStore::reserve(std::size_t capacity) {
  if (capacity <= room) {
    return;
  }
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
  PreferLargePages(larger.get(), capacity);
  std::copy_n(bytes.get(), used, larger.get());
  bytes = std::move(larger);
  room = capacity;
}

namespace {

// Makes room in `content` for `more` bytes, at least doubling it when it has to grow
// so that a text longer than its hint still costs few copies.
void MakeRoom(TextStore& content, std::size_t more) {
  const std::size_t needed = content.size() + more;
  if (needed > content.capacity()) {
    content.reserve(std::max(needed, 2 * content.capacity()));
  }
}

// Copies a line of `length` bytes. One of up to 16 bytes is copied as 16, by a copy of
// fixed size that costs a few instructions where a call would cost more than the bytes;
// the bytes past the line land where the next line goes, or past the end of the text.
// `readable` is how many bytes may be read at `from` and written at `to`.
void CopyLine(char* to, const char* from, std::size_t length, std::size_t readable) {
  constexpr std::size_t kShortLine = 16;
  if (length <= kShortLine && readable >= kShortLine) {
    std::memcpy(to, from, kShortLine);
  } else {
    std::memcpy(to, from, length);
  }
}

// Appends `block` to `content` without its LFs or the CRs right before them; `previous`
// is the last byte of the block before, since a CR LF may be split between two blocks.
// Returns the number of LFs left out. The cost is a search and a copy per line: both
// run many bytes at a time. Room is made for the whole block, so what is left of the
// block can always be written where the next line goes.
std::int64_t AppendWithoutLineEnds(std::string_view block, char previous, TextStore& content) {
  MakeRoom(content, block.size());
  char* const end = content.data() + content.size();
  char* kept = end;
  std::int64_t lineEnds = 0;
  for (std::size_t start = 0; start < block.size();) {
    const std::size_t lineEnd = std::min(block.find('\n', start), block.size());
    std::size_t length = lineEnd - start;
    if (lineEnd < block.size()) {
      ++lineEnds;
      const char before = lineEnd > 0 ? block[lineEnd - 1] : previous;
      if (before == '\r' && length > 0) {
        --length;
      } else if (before == '\r' && kept > content.data()) {
        --kept;  // the CR ended the block before
      }
    }
    CopyLine(kept, block.data() + start, length, block.size() - start);
    kept += length;
    start = lineEnd + 1;
  }
  content.resize(content.size() + static_cast<std::size_t>(kept - end));
  return lineEnds;
}

}  // namespace

LoadedText LoadText(std::istream& in, std::int64_t sizeHint, TextRules rules) {
  LoadedText text;
  const auto expected = static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0));
  text.content.reserve(expected);
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kReadBlock);
  char previous = '\0';
  for (bool ended = false; !ended;) {
    in.read(block.get(), static_cast<std::streamsize>(kReadBlock));
    std::string_view bytes(block.get(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      text.status = LoadedText::Status::kCannotRead;
      return text;
    }
    ended = in.eof();
    const std::size_t ctrlZ = rules.endsAtCtrlZ ? bytes.find(kCtrlZ) : std::string_view::npos;
    if (ctrlZ != std::string_view::npos) {
      bytes = bytes.substr(0, ctrlZ);
      ended = true;
    }
    text.lines += AppendWithoutLineEnds(bytes, previous, text.content);
    previous = bytes.empty() ? previous : bytes.back();
  }
  text.lines += 1;
  return text;
}
