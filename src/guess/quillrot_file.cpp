#include "guess/quillrot_file.h"

#include <algorithm>
#include <charconv>

#include "core/byte_shift.h"
#include "core/output_format.h"
#include "guess/ranking.h"

namespace {

// The headers of a sweep's second and third sections, by which a sweep is told.
const std::string& SecondHeader() {
  static const std::string header = SectionHeader(kLowestSweepShift + 1);
  return header;
}
const std::string& ThirdHeader() {
  static const std::string header = SectionHeader(kLowestSweepShift + 2);
  return header;
}
// How much of the second section is compared with the first before the file is taken
// for a sweep; a text that happens to hold the second header is told apart long before.
constexpr std::size_t kCompared = 4096;

// `text` as a file written with CR LF holds it.
std::string WithCrLf(std::string_view text) {
  std::string out;
  AppendWritten(text, TextRules{.endsAtCtrlZ = false, .writesCrLf = true}, out);
  return out;
}

// Reads `expected` from the start of `text`, as it is or written with CR LF.
bool Consume(std::string_view& text, std::string_view expected, bool crLf) {
  const std::string written = crLf ? WithCrLf(expected) : std::string(expected);
  if (!text.starts_with(written)) {
    return false;
  }
  text.remove_prefix(written.size());
  return true;
}

// A signed decimal as std::to_string writes an int: no plus sign, no leading zero.
std::optional<int> ConsumeShift(std::string_view& text) {
  const std::size_t digitsAt = text.starts_with('-') ? 1 : 0;
  if (text.size() > digitsAt + 1 && text[digitsAt] == '0' &&
      std::isdigit(static_cast<unsigned char>(text[digitsAt + 1])) != 0) {
    return std::nullopt;
  }
  int shift = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), shift);
  if (error != std::errc() || (shift == 0 && digitsAt == 1)) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return shift;
}

}  // namespace

std::optional<FirstHeader> ReadFirstHeader(std::string_view start) {
  const std::string_view whole = start;
  const bool crLf = start.starts_with(WithCrLf(kOutputBanner));
  if (!Consume(start, kOutputBanner, crLf) || !Consume(start, kSectionHeaderOpening, crLf)) {
    return std::nullopt;
  }
  const std::optional<int> shift = ConsumeShift(start);
  if (!shift || !Consume(start, kSectionHeaderRule, crLf)) {
    return std::nullopt;
  }
  return FirstHeader{.crLf = crLf,
                     .written = *shift,
                     .shift = ByteShiftOf(*shift),
                     .mayBeSweep = *shift == kLowestSweepShift,
                     .textAt = whole.size() - start.size()};
}

FirstSection::FirstSection(bool crLf, bool mayBeSweep) : crLf_(crLf), mayBeSweep_(mayBeSweep) {}

void FirstSection::Fold(std::string_view block, std::string& into) {
  if (!crLf_) {
    into.append(block);
    return;
  }
  for (const char byte : block) {
    if (heldCr_ && byte != '\n') {
      into += '\r';
    }
    heldCr_ = byte == '\r';
    if (!heldCr_) {
      into += byte;
    }
  }
}

void FirstSection::Add(std::string_view block, std::string& out) {
  if (ended_) {
    return;
  }
  if (!mayBeSweep_) {
    Fold(block, out);
    return;
  }
  Fold(block, pending_);
  Settle(out, false);
}

void FirstSection::Finish(std::string& out) {
  if (ended_) {
    return;
  }
  if (heldCr_) {
    (mayBeSweep_ ? pending_ : out) += '\r';
    heldCr_ = false;
  }
  Settle(out, true);
}

void FirstSection::Release(std::size_t bytes, std::string& out) {
  const std::string_view released = std::string_view(pending_).substr(0, bytes);
  if (start_.size() < kCompared) {
    start_.append(released.substr(0, kCompared - start_.size()));
  }
  out.append(released);
  released_ += bytes;
  pending_.erase(0, bytes);
}

void FirstSection::Settle(std::string& out, bool last) {
  while (!ended_) {
    const std::size_t at = pending_.find(SecondHeader());
    if (at == std::string::npos) {
      // Only a tail shorter than the header may still be its start.
      const std::size_t kept = last ? 0 : std::min(pending_.size(), SecondHeader().size() - 1);
      Release(pending_.size() - kept, out);
      return;
    }
    Release(at, out);
    const Verdict verdict = SweepAfterSecondHeader(last);
    if (verdict == Verdict::kNotYet) {
      return;
    }
    if (verdict == Verdict::kSweep) {
      ended_ = true;
      pending_.clear();
      return;
    }
    // The text itself held the header: its first byte is text, and the search goes on.
    Release(1, out);
  }
}

FirstSection::Verdict FirstSection::SweepAfterSecondHeader(bool last) const {
  // The second section is the first raised by one. When the first is short enough to
  // be compared whole, the third header must follow the second section as well, as
  // the headers of a sweep stand at equal spacing: that tells a sweep from a section
  // whose text begins with the second header.
  const bool whole = released_ <= kCompared;
  const std::size_t compared = std::min(kCompared, released_);
  const std::string_view second = std::string_view(pending_).substr(SecondHeader().size());
  if (!last && second.size() < compared + (whole ? ThirdHeader().size() : 0)) {
    return Verdict::kNotYet;
  }
  for (std::size_t i = 0; i < std::min(compared, second.size()); ++i) {
    if (ShiftedByte(start_[i], 1) != second[i]) {
      return Verdict::kText;
    }
  }
  if (!whole || second.size() <= compared) {
    return Verdict::kSweep;
  }
  const std::string_view after = second.substr(compared, ThirdHeader().size());
  return std::string_view(ThirdHeader()).starts_with(after) ? Verdict::kSweep : Verdict::kText;
}

SectionSource::SectionSource(ByteSource& rest, const FirstHeader& header, ByteShift shift)
    : rest_(rest),
      section_(header.crLf, header.mayBeSweep),
      shift_(shift),
      block_(std::make_unique_for_overwrite<char[]>(kTextBlock)) {}

ByteSource::Read SectionSource::ReadInto(char* into, std::size_t size) {
  while (at_ == ready_.size() && !finished_) {
    ready_.clear();
    at_ = 0;
    if (restEnded_ || section_.ended()) {
      section_.Finish(ready_);
      finished_ = true;
      break;
    }
    const Read read = rest_.ReadInto(block_.get(), kTextBlock);
    if (read.status == Status::kFailed) {
      return {0, Status::kFailed, read.error};
    }
    section_.Add(std::string_view(block_.get(), read.bytes), ready_);
    restEnded_ = read.status == Status::kEnded;
  }
  const std::size_t bytes = std::min(size, ready_.size() - at_);
  ShiftBytes(std::string_view(ready_).substr(at_, bytes), shift_, into);
  at_ += bytes;
  return {bytes, finished_ && at_ == ready_.size() ? Status::kEnded : Status::kMore};
}

int SweepLabel(int shift) { return ByteShiftOf(shift) + kLowestSweepShift; }

int ShiftToGive(int shift) {
  const int label = ShiftLabel(shift);
  return label == 0 ? 256 : label;
}
