/*
 * Checks and decodes UTF-8 one character at a time, and picks out what acts on a terminal.
 * CodePointOf checks nothing itself, so it may only be given a character whose length
 * Utf8CharacterLength has confirmed.
 */
#include "core/shown_text.h"

std::size_t Utf8CharacterLength(std::u8string_view bytes) {
  if (bytes.empty()) {
    return 0;
  }
  const unsigned lead = bytes[0];
  std::size_t length = 0;
  unsigned low = 0x80;  // the range the second byte must lie in
  unsigned high = 0xbf;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would make
    // a surrogate.
    low = lead == 0xe0 ? 0xa0 : 0x80;
    high = lead == 0xed ? 0x9f : 0xbf;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  // The size is tested first, so that bytes[1] is read only where it exists.
  if (bytes.size() < length || bytes[1] < low || bytes[1] > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xbf) {
      return 0;
    }
  }
  return length;
}

char32_t CodePointOf(std::u8string_view character) {
  // Indexed by length less one: 0xC3 0xA9 gives 0x03, then 0x03 << 6 | 0x29, which is U+00E9.
  constexpr unsigned kLeadBits[] = {0x7f, 0x1f, 0x0f, 0x07};
  char32_t point = character[0] & kLeadBits[character.size() - 1];
  for (std::size_t i = 1; i < character.size(); ++i) {
    point = point << 6 | (character[i] & 0x3fU);
  }
  return point;
}

bool IsControlCharacter(char32_t point) {
  return point < 0x20 || (point >= 0x7f && point < 0xa0) || point == 0x61c || point == 0x200e ||
         point == 0x200f || (point >= 0x202a && point <= 0x202e) ||
         (point >= 0x2066 && point <= 0x2069);
}

bool IsControlByte(unsigned char byte) { return byte < 0x20 || (byte >= 0x7f && byte < 0xa0); }

void AppendHexEscape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}
