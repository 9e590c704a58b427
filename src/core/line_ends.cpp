#include "core/line_ends.h"

namespace {

constexpr char kCtrlZ = '\x1a';

// From this mean line length on, searching for each line's end and copying the line
// beats a kernel that looks at every byte.
constexpr std::size_t kLongLine = 128;

}  // namespace

std::string_view TextBeforeEnd(std::string_view block, TextRules rules) {
  return rules.endsAtCtrlZ ? block.substr(0, block.find(kCtrlZ)) : block;
}

LineEndRemover::LineEndRemover(TextRules rules, ByteShift shift)
    : rules_(rules), shift_(shift), kernel_(&ChosenKernel()) {}

std::string_view LineEndRemover::NextRun(std::string_view block, bool& crBefore) {
  crBefore = false;
  if (ended_ || block.empty()) {
    return {};
  }
  const std::string_view text = TextBeforeEnd(block, rules_);
  ended_ = text.size() < block.size();
  block = text;
  // A CR held back from the block before is text unless this block begins with an LF.
  crBefore = heldCr_ && (block.empty() || block.front() != '\n');
  heldCr_ = false;
  // Whether a CR at the end is text shows only with the next byte, in the next block;
  // at a Ctrl-Z there is none, and the CR is text.
  if (!ended_ && !block.empty() && block.back() == '\r') {
    heldCr_ = true;
    block.remove_suffix(1);
  }
  return block;
}

std::size_t LineEndRemover::Remove(std::string_view block, char* out) {
  bool crBefore = false;
  const std::string_view run = NextRun(block, crBefore);
  std::size_t written = 0;
  if (crBefore) {
    out[written++] = ShiftedByte('\r', shift_);
  }
  const Kept kept = longLines_ ? CopyLines(run, shift_, out + written)
                               : kernel_->removeLineEnds(run, shift_, out + written);
  lineEnds_ += kept.lineEnds;
  longLines_ = run.size() >= kLongLine * static_cast<std::size_t>(kept.lineEnds + 1);
  return written + kept.bytes;
}

std::size_t LineEndRemover::Count(std::string_view block) {
  bool crBefore = false;
  const std::string_view run = NextRun(block, crBefore);
  const Kept kept = kernel_->countLineEnds(run);
  lineEnds_ += kept.lineEnds;
  return (crBefore ? 1 : 0) + kept.bytes;
}

std::size_t LineEndRemover::Finish(char* out) {
  if (!heldCr_) {
    return 0;
  }
  heldCr_ = false;
  *out = ShiftedByte('\r', shift_);
  return 1;
}

std::size_t LineEndRemover::FinishCount() {
  const std::size_t held = heldCr_ ? 1 : 0;
  heldCr_ = false;
  return held;
}
