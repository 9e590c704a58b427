#include "line_ends.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCtrlZ = '\x1a';

// Copies a line of `length` bytes. One of up to 16 bytes is copied as 16, by a copy of
// fixed size that costs a few instructions where a call would cost more than the bytes;
// the bytes past the line land in the room for the next line or in the slack.
// `readable` is how many bytes may be read at `from`.
void CopyLine(char* to, const char* from, std::size_t length, std::size_t readable) {
  constexpr std::size_t kShortLine = 16;
  if (length <= kShortLine && readable >= kShortLine) {
    std::memcpy(to, from, kShortLine);
  } else {
    std::memcpy(to, from, length);
  }
}

}  // namespace

std::size_t LineEndRemover::Remove(std::string_view block, char* out) {
  if (stopped || block.empty()) {
    return 0;
  }
  if (rules.endsAtCtrlZ) {
    const std::size_t ctrlZ = block.find(kCtrlZ);
    if (ctrlZ != std::string_view::npos) {
      block = block.substr(0, ctrlZ);
      stopped = true;
    }
  }
  char* kept = out;
  // A CR held back from the block before is text unless this block begins with an LF.
  if (heldCr && (block.empty() || block.front() != '\n')) {
    *kept++ = '\r';
  }
  heldCr = false;
  for (std::size_t start = 0; start < block.size();) {
    const std::size_t lineEnd = std::min(block.find('\n', start), block.size());
    std::size_t length = lineEnd - start;
    if (lineEnd < block.size()) {
      ++ends;
      if (length > 0 && block[lineEnd - 1] == '\r') {
        --length;
      }
    } else if (length > 0 && block.back() == '\r' && !stopped) {
      // Whether this CR is text shows only with the next byte.
      heldCr = true;
      --length;
    }
    CopyLine(kept, block.data() + start, length, block.size() - start);
    kept += length;
    start = lineEnd + 1;
  }
  return static_cast<std::size_t>(kept - out);
}

std::size_t LineEndRemover::Finish(char* out) {
  if (!heldCr) {
    return 0;
  }
  heldCr = false;
  *out = '\r';
  return 1;
}
