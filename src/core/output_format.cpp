/*
 * Writes section headers and line ends, and tells a written size beforehand; WrittenSize must
 * count exactly what AppendWritten adds, one extra byte for each LF under CR LF rules.
 */
#include "core/output_format.h"

#include <algorithm>

std::string SectionHeader(TypedShift shift) {
  std::string header(kSectionHeaderOpening);
  header += std::to_string(shift);
  header += kSectionHeaderRule;
  return header;
}

void AppendWritten(std::string_view bytes, TextRules rules, std::string& out) {
  if (!rules.writesCrLf) {
    out += bytes;
    return;
  }
  // Room for one LF in eight bytes; a text with more only makes the string grow again.
  out.reserve(out.size() + bytes.size() + bytes.size() / 8);
  for (const char byte : bytes) {
    if (byte == '\n') {
      out += '\r';
    }
    out += byte;
  }
}

std::uint64_t WrittenSize(std::string_view bytes, TextRules rules) {
  const auto lineEnds =
      rules.writesCrLf ? static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'))
                       : 0;
  return bytes.size() + lineEnds;
}
