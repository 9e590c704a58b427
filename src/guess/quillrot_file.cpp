#include "guess/quillrot_file.h"

#include <algorithm>
#include <charconv>

#include "guess/ranking.h"

namespace {

constexpr std::string_view kBanner = "QUILLROT (Tessarine) SHIFT:\n\n";
constexpr std::string_view kHeaderOpening = "\n\nShift: ";
constexpr std::string_view kRule = "\n---------------------\n";
constexpr std::string_view kSecondHeader = "\n\nShift: -127\n---------------------\n";
constexpr std::string_view kThirdHeader = "\n\nShift: -126\n---------------------\n";
// How much of the second section is compared with the first before the file is taken
// for a sweep; a text that happens to hold the second header is told apart long before.
constexpr std::size_t kCompared = 4096;

std::string WithCrLf(std::string_view text) {
  std::string out;
  for (const char byte : text) {
    if (byte == '\n') {
      out += '\r';
    }
    out += byte;
  }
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
  const bool crLf = start.starts_with(WithCrLf(kBanner));
  if (!Consume(start, kBanner, crLf) || !Consume(start, kHeaderOpening, crLf)) {
    return std::nullopt;
  }
  const std::optional<int> shift = ConsumeShift(start);
  if (!shift || !Consume(start, kRule, crLf)) {
    return std::nullopt;
  }
  return FirstHeader{.crLf = crLf,
                     .written = *shift,
                     .shift = ByteShiftOf(*shift),
                     .mayBeSweep = *shift == -128,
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
    const std::size_t at = pending_.find(kSecondHeader);
    if (at == std::string::npos) {
      // Only a tail shorter than the header may still be its start.
      const std::size_t kept = last ? 0 : std::min(pending_.size(), kSecondHeader.size() - 1);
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
  const std::string_view second = std::string_view(pending_).substr(kSecondHeader.size());
  if (!last && second.size() < compared + (whole ? kThirdHeader.size() : 0)) {
    return Verdict::kNotYet;
  }
  for (std::size_t i = 0; i < std::min(compared, second.size()); ++i) {
    if (static_cast<char>(start_[i] + 1) != second[i]) {
      return Verdict::kText;
    }
  }
  if (!whole || second.size() <= compared) {
    return Verdict::kSweep;
  }
  const std::string_view after = second.substr(compared, kThirdHeader.size());
  return kThirdHeader.starts_with(after) ? Verdict::kSweep : Verdict::kText;
}

int SweepLabel(int shift) { return (shift & 0xff) - 128; }

int ShiftToGive(int shift) {
  const int label = ShiftLabel(shift);
  return label == 0 ? 256 : label;
}
