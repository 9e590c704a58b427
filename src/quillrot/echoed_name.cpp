#include "quillrot/echoed_name.h"

#include "core/shown_text.h"

std::string EchoedName(std::string_view name) {
  std::u8string_view bytes(reinterpret_cast<const char8_t*>(name.data()), name.size());
  std::string shown;
  shown.reserve(name.size());
  while (!bytes.empty()) {
    const std::size_t length = Utf8CharacterLength(bytes);
    // A byte of a code page is shown as it is, unless a terminal reading 8-bit codes
    // would take it for a control.
    const bool escaped = length == 0 ? IsControlByte(bytes[0])
                                     : IsControlCharacter(CodePointOf(bytes.substr(0, length)));
    const std::size_t taken = length == 0 ? 1 : length;
    for (const char8_t byte : bytes.substr(0, taken)) {
      if (escaped) {
        AppendHexEscape(shown, byte);
      } else {
        shown += static_cast<char>(byte);
      }
    }
    bytes.remove_prefix(taken);
  }
  return shown;
}
