#include "core/line_ends.h"

namespace {

constexpr char kCtrlZ = '\x1a';

// From this mean line length on, searching for each line's end and copying the line
// beats a kernel that looks at every byte.
constexpr std::size_t kLongLine = 128;

// Both programs read the text as it is.
constexpr std::uint8_t kUnshifted = 0;

}  // namespace

std::string_view TextBeforeEnd(std::string_view block, TextRules rules) {
  return rules.endsAtCtrlZ ? block.substr(0, block.find(kCtrlZ)) : block;
}

LineEndRemover::LineEndRemover(TextRules rules) : rules_(rules), kernel_(&ChosenKernel()) {}

std::size_t LineEndRemover::Remove(std::string_view block, char* out) {
  if (ended_ || block.empty()) {
    return 0;
  }
  const std::string_view text = TextBeforeEnd(block, rules_);
  ended_ = text.size() < block.size();
  block = text;
  std::size_t written = 0;
  // A CR held back from the block before is text unless this block begins with an LF.
  if (heldCr_ && (block.empty() || block.front() != '\n')) {
    out[written++] = '\r';
  }
  heldCr_ = false;
  // Whether a CR at the end is text shows only with the next byte, in the next block;
  // at a Ctrl-Z there is none, and the CR is text.
  if (!ended_ && !block.empty() && block.back() == '\r') {
    heldCr_ = true;
    block.remove_suffix(1);
  }
  const Kept kept = longLines_ ? CopyLines(block, kUnshifted, out + written)
                               : kernel_->removeLineEnds(block, kUnshifted, out + written);
  lineEnds_ += kept.lineEnds;
  longLines_ = block.size() >= kLongLine * static_cast<std::size_t>(kept.lineEnds + 1);
  return written + kept.bytes;
}

std::size_t LineEndRemover::Finish(char* out) {
  if (!heldCr_) {
    return 0;
  }
  heldCr_ = false;
  *out = '\r';
  return 1;
}
