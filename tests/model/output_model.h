// The output format written out plainly, to check the writer against: the banner, then
// one section, or the 257 sections from -128 to 128 for shift 0, with LF line ends; and
// the same bytes as a file written with CR LF line ends holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `text` with every byte raised by `shift`, modulo 256.
inline std::string ShiftBytes(std::string_view text, std::int32_t shift) {
  std::string shifted(text);
  for (char& byte : shifted) {
    byte = static_cast<char>((static_cast<unsigned char>(byte) + (shift & 0xff)) & 0xff);
  }
  return shifted;
}

inline std::string OutputByTheRules(std::string_view text, std::int32_t shift) {
  const auto section = [text](std::int32_t s) {
    return "\n\nShift: " + std::to_string(s) + "\n" + std::string(21, '-') + "\n" +
           ShiftBytes(text, s);
  };
  std::string output = "QUILLROT (Tessarine) SHIFT:\n\n";
  if (shift != 0) {
    return output + section(shift);
  }
  for (std::int32_t s = -128; s <= 128; ++s) {
    output += section(s);
  }
  return output;
}

// `bytes` with every LF written as CR LF.
inline std::string WithCrLf(std::string_view bytes) {
  std::string translated;
  for (const char byte : bytes) {
    if (byte == '\n') {
      translated += '\r';
    }
    translated += byte;
  }
  return translated;
}
