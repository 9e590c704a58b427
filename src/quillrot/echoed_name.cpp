/*
 * Escapes a file name for display in one pass over its bytes.
 */
#include "quillrot/echoed_name.h"

std::string EchoedName(std::string_view name) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  for (const char byte : name) {
    // Unsigned, or bytes from 0x80 up could be negative and count as control bytes.
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7f) {
      shown += "\\x";
      shown += kHexDigits[code >> 4];
      shown += kHexDigits[code & 0xf];
    } else {
      shown += byte;
    }
  }
  return shown;
}
