// The portable kernel: for each line, a search for its LF and a copy of the bytes before
// it. Plain C++, for every processor, and the tail of every other kernel.
#include <algorithm>
#include <cstring>

#include "core/kernels/kernels.h"

namespace {

// Copies a line of `length` bytes. One of up to 16 or 32 bytes is copied as 16 or 32,
// by a copy of fixed size that costs a few instructions where a call would cost more
// than the bytes; the bytes past the line land in the room for the next line or in the
// slack. `readable` is how many bytes may be read at `from`.
void CopyLine(char* to, const char* from, std::size_t length, std::size_t readable) {
  constexpr std::size_t kShortLine = 16;
  constexpr std::size_t kMiddleLine = 32;
  if (length <= kShortLine && readable >= kShortLine) {
    std::memcpy(to, from, kShortLine);
  } else if (length <= kMiddleLine && readable >= kMiddleLine) {
    std::memcpy(to, from, kMiddleLine);
  } else {
    std::memcpy(to, from, length);
  }
}

// Writes the `length` bytes of a line, each raised by `shift` modulo 256.
void ShiftLine(char* to, const char* from, std::size_t length, std::uint8_t shift) {
  for (std::size_t i = 0; i < length; ++i) {
    to[i] = static_cast<char>(static_cast<unsigned char>(from[i]) + shift);
  }
}

// Puts each line of `text` in `out`, without its line end, by `putLine(to, from,
// length, readable)`, and says what it kept.
template <typename PutLine>
Kept PutLines(std::string_view text, char* out, PutLine putLine) {
  char* kept = out;
  std::int64_t ends = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lineEnd = std::min(text.find('\n', start), text.size());
    std::size_t length = lineEnd - start;
    if (lineEnd < text.size()) {
      ++ends;
      if (length > 0 && text[lineEnd - 1] == '\r') {
        --length;
      }
    }
    putLine(kept, text.data() + start, length, text.size() - start);
    kept += length;
    start = lineEnd + 1;
  }
  return {static_cast<std::size_t>(kept - out), ends};
}

}  // namespace

Kept CopyLines(std::string_view text, std::uint8_t shift, char* out) {
  // Text read as it is, the common case, keeps the plain copy; the choice is made once
  // for the text, since once a line it cost short lines a tenth of their time.
  if (shift == 0) {
    return PutLines(text, out, CopyLine);
  }
  return PutLines(
      text, out, [shift](char* to, const char* from, std::size_t length, std::size_t /*readable*/) {
        ShiftLine(to, from, length, shift);
      });
}

Kept CountLines(std::string_view text) {
  std::int64_t ends = 0;
  std::size_t dropped = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    ++ends;
    dropped += at > 0 && text[at - 1] == '\r' ? 2 : 1;
  }
  return {text.size() - dropped, ends};
}

const Kernel kPortableKernel{CopyLines, CountLines};
