#include "core/line_ends.h"

#include <algorithm>
#include <cstring>

#include "core/kernels/kernels.h"

namespace {

constexpr char kCtrlZ = '\x1a';

// From this mean line length on, searching for each line's end and copying the line
// beats a kernel that looks at every byte.
constexpr std::size_t kLongLine = 128;

static_assert(LineEndRemover::Room(0) >= 1 + kKernelSlack, "a held CR and the kernel's slack fit");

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

// The kernel a remover starts with: the fastest this processor runs, until a test
// chooses another.
KernelFunction& ChosenKernel() {
  static KernelFunction chosen = [] {
    for (const LineEndKernel kernel : {LineEndKernel::kAvx2, LineEndKernel::kSsse3}) {
      if (const KernelFunction function = FindKernel(kernel)) {
        return function;
      }
    }
    return FindKernel(LineEndKernel::kPortable);
  }();
  return chosen;
}

}  // namespace

Removed CopyLines(std::string_view text, char* out) {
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
    CopyLine(kept, text.data() + start, length, text.size() - start);
    kept += length;
    start = lineEnd + 1;
  }
  return {static_cast<std::size_t>(kept - out), ends};
}

std::string_view TextBeforeEnd(std::string_view block, TextRules rules) {
  return rules.endsAtCtrlZ ? block.substr(0, block.find(kCtrlZ)) : block;
}

bool ProcessorRuns(LineEndKernel kernel) { return FindKernel(kernel) != nullptr; }

bool UseLineEndKernel(LineEndKernel kernel) {
  const KernelFunction function = FindKernel(kernel);
  if (function == nullptr) {
    return false;
  }
  ChosenKernel() = function;
  return true;
}

LineEndRemover::LineEndRemover(TextRules rules) : rules_(rules), kernel_(ChosenKernel()) {}

std::size_t LineEndRemover::Remove(std::string_view block, char* out) {
  if (stopped_ || block.empty()) {
    return 0;
  }
  const std::string_view text = TextBeforeEnd(block, rules_);
  stopped_ = text.size() < block.size();
  block = text;
  char* kept = out;
  // A CR held back from the block before is text unless this block begins with an LF.
  if (heldCr_ && (block.empty() || block.front() != '\n')) {
    *kept++ = '\r';
  }
  heldCr_ = false;
  // Whether a CR at the end is text shows only with the next byte, in the next block;
  // at a Ctrl-Z there is none, and the CR is text.
  if (!stopped_ && !block.empty() && block.back() == '\r') {
    heldCr_ = true;
    block.remove_suffix(1);
  }
  const Removed removed = longLines_ ? CopyLines(block, kept) : kernel_(block, kept);
  ends_ += removed.lineEnds;
  longLines_ = block.size() >= kLongLine * static_cast<std::size_t>(removed.lineEnds + 1);
  return static_cast<std::size_t>(kept - out) + removed.kept;
}

std::size_t LineEndRemover::Finish(char* out) {
  if (!heldCr_) {
    return 0;
  }
  heldCr_ = false;
  *out = '\r';
  return 1;
}
