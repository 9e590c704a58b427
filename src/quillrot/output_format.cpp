#include "quillrot/output_format.h"

#include <algorithm>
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
  const std::string header = "\n\nShift: " + std::to_string(shift) + "\n---------------------\n";
  if (!WriteText(header, rules, sink)) {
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
