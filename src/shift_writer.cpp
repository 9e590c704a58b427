#include "shift_writer.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

constexpr std::string_view kBanner = "QUILLROT (Tessarine) SHIFT:\n\n";

// Shift 0 stands for "unknown"; these bound the shifts written instead.
constexpr std::int32_t kLowestShift = -128;
constexpr std::int32_t kHighestShift = 128;

// Large enough that each write costs little next to the bytes it carries, small enough
// to stay in the processor's cache.
constexpr std::size_t kBlockSize = 1 << 16;

// Writes `bytes` as a text file holds them: under CR LF rules every LF goes out as CR LF.
void WriteText(std::ostream& out, std::string_view bytes, TextRules rules) {
  if (rules.writesCrLf) {
    for (std::size_t lineEnd = bytes.find('\n'); lineEnd != std::string_view::npos;
         lineEnd = bytes.find('\n')) {
      out.write(bytes.data(), static_cast<std::streamsize>(lineEnd));
      out.write("\r\n", 2);
      bytes.remove_prefix(lineEnd + 1);
    }
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteHeader(std::ostream& out, std::int32_t shift, TextRules rules) {
  WriteText(out, "\n\nShift: " + std::to_string(shift) + "\n---------------------\n", rules);
}

void WriteShiftedBytes(std::ostream& out, std::string_view text, std::int32_t shift,
                       TextRules rules) {
  // Only the low 8 bits of the shift act on a byte.
  const auto delta = static_cast<unsigned char>(shift);
  std::array<char, kBlockSize> block;
  for (std::size_t start = 0; start < text.size() && out; start += kBlockSize) {
    const std::size_t count = std::min(kBlockSize, text.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
      block[i] = static_cast<char>(static_cast<unsigned char>(text[start + i]) + delta);
    }
    WriteText(out, std::string_view(block.data(), count), rules);
  }
}

void WriteSection(std::ostream& out, std::string_view text, std::int32_t shift, TextRules rules) {
  WriteHeader(out, shift, rules);
  WriteShiftedBytes(out, text, shift, rules);
}

}  // namespace

void WriteShifted(std::ostream& out, std::string_view text, std::int32_t shift, TextRules rules) {
  WriteText(out, kBanner, rules);
  if (shift != 0) {
    WriteSection(out, text, shift, rules);
    return;
  }
  for (std::int32_t each = kLowestShift; each <= kHighestShift && out; ++each) {
    WriteSection(out, text, each, rules);
  }
}

WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName) {
  std::ofstream out(outputName, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    return WriteResult::kCannotOpen;
  }
  WriteShifted(out, text, shift, PlatformTextRules());
  out.close();
  return out.fail() ? WriteResult::kCannotWrite : WriteResult::kWritten;
}
