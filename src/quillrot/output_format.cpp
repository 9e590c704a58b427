#include "quillrot/output_format.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace {

constexpr std::string_view kBanner = "QUILLROT (Tessarine) SHIFT:\n\n";

// Shift 0 stands for "unknown"; these bound the shifts written instead.
constexpr std::int32_t kLowestShift = -128;
constexpr std::int32_t kHighestShift = 128;

// Large enough that each write costs little next to the bytes it carries, small enough
// to stay in the processor's cache.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

std::string SectionHeader(std::int32_t shift) {
  return "\n\nShift: " + std::to_string(shift) + "\n---------------------\n";
}

// Hands `bytes` to `sink` as a text file holds them: under CR LF rules every LF goes
// out as CR LF.
bool WriteText(std::string_view bytes, TextRules rules, const ByteSink& sink) {
  if (!rules.writesCrLf) {
    return sink(bytes);
  }
  std::string translated;
  translated.reserve(bytes.size() + bytes.size() / 8);
  for (const char byte : bytes) {
    if (byte == '\n') {
      translated += '\r';
    }
    translated += byte;
  }
  return sink(translated);
}

// Writes the header for `shift`, then shifts `text` a block at a time into `block` and
// hands each block on.
bool WriteSection(std::string_view text, std::int32_t shift, TextRules rules, char* block,
                  const ByteSink& sink) {
  if (!WriteText(SectionHeader(shift), rules, sink)) {
    return false;
  }
  // Only the low 8 bits of the shift act on a byte.
  const auto delta = static_cast<unsigned char>(shift);
  for (std::size_t start = 0; start < text.size(); start += kBlockSize) {
    const std::size_t count = std::min(kBlockSize, text.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
      block[i] = static_cast<char>(static_cast<unsigned char>(text[start + i]) + delta);
    }
    if (!WriteText(std::string_view(block, count), rules, sink)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteShifted(std::string_view text, std::int32_t shift, TextRules rules,
                  const ByteSink& sink) {
  if (!WriteText(kBanner, rules, sink)) {
    return false;
  }
  const std::unique_ptr<char[]> block(new char[std::min(kBlockSize, text.size())]);
  if (shift != 0) {
    return WriteSection(text, shift, rules, block.get(), sink);
  }
  for (std::int32_t each = kLowestShift; each <= kHighestShift; ++each) {
    if (!WriteSection(text, each, rules, block.get(), sink)) {
      return false;
    }
  }
  return true;
}

std::uint64_t OutputSize(std::string_view text, std::int32_t shift, TextRules rules) {
  // How many bytes of each value the text holds, to know how many become LFs, and so
  // CR LFs, under each shift; counted only where LFs are written as CR LF.
  std::array<std::uint64_t, 256> counts{};
  if (rules.writesCrLf) {
    for (const char byte : text) {
      ++counts[static_cast<unsigned char>(byte)];
    }
  }
  const auto written = [rules](std::string_view bytes) -> std::uint64_t {
    return bytes.size() + (rules.writesCrLf ? std::count(bytes.begin(), bytes.end(), '\n') : 0);
  };
  const auto section = [&](std::int32_t each) -> std::uint64_t {
    const auto becomesLf = static_cast<unsigned char>('\n' - static_cast<unsigned char>(each));
    return written(SectionHeader(each)) + text.size() + counts[becomesLf];
  };
  std::uint64_t size = written(kBanner);
  if (shift != 0) {
    return size + section(shift);
  }
  for (std::int32_t each = kLowestShift; each <= kHighestShift; ++each) {
    size += section(each);
  }
  return size;
}
