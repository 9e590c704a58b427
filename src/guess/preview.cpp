#include "guess/preview.h"

#include <array>

#include "core/byte_shift.h"
#include "core/shown_text.h"
#include "guess/readings.h"

namespace {

// True when `bytes`, shorter than a character, may be the start of one that more bytes
// complete.
bool StartsCharacter(std::u8string_view bytes) {
  const unsigned lead = bytes[0];
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (bytes.size() >= length) {
    return false;
  }
  // Completed with the lowest bytes that may follow, a valid start stays valid.
  std::u8string completed(bytes);
  completed.resize(length, u8'\x80');
  if (bytes.size() == 1 && (lead == 0xe0 || lead == 0xf0)) {
    completed[1] = lead == 0xe0 ? u8'\xa0' : u8'\x90';
  }
  return Utf8CharacterLength(completed) == length;
}

struct Showing {
  bool keepsLineEnds = false;      // tab and LF as they are
  bool holdsCutCharacter = false;  // a character cut short at the end is not shown
};

// Shows `bytes` up to `characters` characters, appending to `out`. Returns the number
// of bytes at the end left unshown because they may start a character cut short.
std::size_t AppendVisible(std::string& out, std::u8string_view bytes, std::size_t characters,
                          Showing showing = {}) {
  for (std::size_t shown = 0; !bytes.empty() && shown < characters; ++shown) {
    const std::size_t length = Utf8CharacterLength(bytes);
    if (length == 0 && showing.holdsCutCharacter && bytes.size() < 4 && StartsCharacter(bytes)) {
      return bytes.size();
    }
    if (showing.keepsLineEnds && (bytes[0] == u8'\t' || bytes[0] == u8'\n')) {
      out += static_cast<char>(bytes[0]);
      bytes.remove_prefix(1);
      continue;
    }
    if (length == 0) {
      AppendHexEscape(out, bytes[0]);
      bytes.remove_prefix(1);
      continue;
    }
    const std::u8string_view character = bytes.substr(0, length);
    if (IsControlCharacter(CodePointOf(character))) {
      for (const char8_t byte : character) {
        AppendHexEscape(out, byte);
      }
    } else if (character[0] == u8'\\') {
      out += "\\\\";
    } else {
      out.append(reinterpret_cast<const char*>(character.data()), character.size());
    }
    bytes.remove_prefix(length);
  }
  return 0;
}

// Shows `bytes`, read in `encoding`, which is not UTF-8, up to `characters`
// characters, appending to `out`.
void AppendRead(std::string& out, const Encoding& encoding, std::string_view bytes,
                unsigned char lost, bool lostLeadsLetters, std::size_t characters) {
  CharacterReader reader(encoding, bytes, lost, lostLeadsLetters);
  Character next{};
  for (std::size_t shown = 0; shown < characters && reader.Next(next); ++shown) {
    const std::uint32_t point = next.point;
    if (point == Character::kNone || IsControlCharacter(point)) {
      for (std::size_t i = 0; i < next.size; ++i) {
        AppendHexEscape(out, next.bytes[i]);
      }
    } else if (point == '\\') {
      out += "\\\\";
    } else {
      AppendCodePoint(point, out);
    }
  }
}

}  // namespace

std::string Preview(std::string_view text, int shift, const Encoding& encoding, unsigned char lost,
                    std::size_t characters) {
  // A character is at most 4 bytes, so this many are enough for the preview.
  const std::string_view start = text.substr(0, 4 * characters);
  std::u8string shifted(start.size(), u8'\0');
  ShiftBytes(start, static_cast<ByteShift>(shift), reinterpret_cast<char*>(shifted.data()));
  std::string out;
  if (encoding.kind == EncodingKind::kUtf8) {
    AppendVisible(out, shifted, characters);
  } else {
    // Read as the guess read it: a text whose letters lost their high byte reads
    // garbled otherwise.
    const bool lostLeadsLetters =
        lost == LostByte(shift) && LettersLostTheirHighByte(text, shift, encoding);
    AppendRead(out, encoding, {reinterpret_cast<const char*>(shifted.data()), shifted.size()}, lost,
               lostLeadsLetters, characters);
  }
  return out;
}

std::string Escaped(std::string_view bytes) {
  const std::u8string copy(bytes.begin(), bytes.end());
  std::string out;
  AppendVisible(out, copy, copy.size());
  return out;
}

std::size_t AppendForTerminal(std::string& out, std::string_view text, bool last) {
  const std::u8string_view bytes(reinterpret_cast<const char8_t*>(text.data()), text.size());
  return AppendVisible(out, bytes, bytes.size(),
                       {.keepsLineEnds = true, .holdsCutCharacter = !last});
}
