#include "quillrot/output_format.h"

#include <array>
#include <string>
#include <string_view>

#include "core/output_format.h"

namespace {

// Hands `bytes` to `sink` as the file holds them under `rules`.
bool WriteText(std::string_view bytes, TextRules rules, const ByteSink& sink) {
  if (!rules.writesCrLf) {
    return sink(bytes);
  }
  std::string written;
  AppendWritten(bytes, rules, written);
  return sink(written);
}

// Writes the header for `shift`, then has `text` shift itself into `sink`, which
// writes line ends as the file holds them.
InputText::Reading WriteSection(const InputText& text, TypedShift shift, const ByteSink& sink) {
  if (!sink(SectionHeader(shift))) {
    return InputText::Reading::kRefused;
  }
  return text.ShiftInto(ByteShiftOf(shift), sink);
}

}  // namespace

InputText::Reading WriteShifted(const InputText& text, TypedShift shift, TextRules rules,
                                const ByteSink& sink) {
  const ByteSink written = [rules, &sink](std::string_view bytes) {
    return WriteText(bytes, rules, sink);
  };
  if (!written(kOutputBanner)) {
    return InputText::Reading::kRefused;
  }
  if (shift != kSweepShift) {
    return WriteSection(text, shift, written);
  }
  for (TypedShift each = kLowestSweepShift; each <= kHighestSweepShift; ++each) {
    const InputText::Reading reading = WriteSection(text, each, written);
    if (reading != InputText::Reading::kDone) {
      return reading;
    }
  }
  return InputText::Reading::kDone;
}

std::uint64_t OutputSize(const InputText& text, TypedShift shift, TextRules rules) {
  // How many bytes of each value the text holds, to know how many become LFs, and so
  // CR LFs, under each shift; counted only where LFs are written as CR LF.
  std::array<std::uint64_t, 256> counts{};
  const std::optional<std::string_view> held = text.held();
  if (rules.writesCrLf && held) {
    for (const char byte : *held) {
      ++counts[static_cast<unsigned char>(byte)];
    }
  }
  const auto chars = static_cast<std::uint64_t>(text.chars());
  const auto section = [&](TypedShift each) -> std::uint64_t {
    const auto becomesLf =
        static_cast<unsigned char>(ShiftedByte('\n', Undoing(ByteShiftOf(each))));
    return WrittenSize(SectionHeader(each), rules) + chars + counts[becomesLf];
  };
  std::uint64_t size = WrittenSize(kOutputBanner, rules);
  if (shift != kSweepShift) {
    return size + section(shift);
  }
  for (TypedShift each = kLowestSweepShift; each <= kHighestSweepShift; ++each) {
    size += section(each);
  }
  return size;
}
