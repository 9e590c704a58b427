#include "quillrot/output_format.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "core/byte_shift.h"
#include "core/output_format.h"

namespace {

// Large enough that each write costs little next to the bytes it carries, small enough
// to stay in the processor's cache.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// Hands `bytes` to `sink` as the file holds them under `rules`.
bool WriteText(std::string_view bytes, TextRules rules, const ByteSink& sink) {
  if (!rules.writesCrLf) {
    return sink(bytes);
  }
  std::string written;
  AppendWritten(bytes, rules, written);
  return sink(written);
}

// Writes the header for `shift`, then shifts `text` a block at a time into `block` and
// hands each block on.
bool WriteSection(std::string_view text, TypedShift shift, TextRules rules, char* block,
                  const ByteSink& sink) {
  if (!WriteText(SectionHeader(shift), rules, sink)) {
    return false;
  }
  const ByteShift byteShift = ByteShiftOf(shift);
  for (std::size_t start = 0; start < text.size(); start += kBlockSize) {
    const std::size_t count = std::min(kBlockSize, text.size() - start);
    ShiftBytes(text.substr(start, count), byteShift, block);
    if (!WriteText(std::string_view(block, count), rules, sink)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteShifted(std::string_view text, TypedShift shift, TextRules rules, const ByteSink& sink) {
  if (!WriteText(kOutputBanner, rules, sink)) {
    return false;
  }
  const std::unique_ptr<char[]> block(new char[std::min(kBlockSize, text.size())]);
  if (shift != kSweepShift) {
    return WriteSection(text, shift, rules, block.get(), sink);
  }
  for (TypedShift each = kLowestSweepShift; each <= kHighestSweepShift; ++each) {
    if (!WriteSection(text, each, rules, block.get(), sink)) {
      return false;
    }
  }
  return true;
}

std::uint64_t OutputSize(std::string_view text, TypedShift shift, TextRules rules) {
  // How many bytes of each value the text holds, to know how many become LFs, and so
  // CR LFs, under each shift; counted only where LFs are written as CR LF.
  std::array<std::uint64_t, 256> counts{};
  if (rules.writesCrLf) {
    for (const char byte : text) {
      ++counts[static_cast<unsigned char>(byte)];
    }
  }
  const auto section = [&](TypedShift each) -> std::uint64_t {
    const auto becomesLf =
        static_cast<unsigned char>(ShiftedByte('\n', Undoing(ByteShiftOf(each))));
    return WrittenSize(SectionHeader(each), rules) + text.size() + counts[becomesLf];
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
