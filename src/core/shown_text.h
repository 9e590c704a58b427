// Which bytes of a name or a text must never reach a terminal as they are, since they
// would act on it instead of being shown: the one rule both programs escape by.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 character that starts `bytes`, or 0 when it does not
// start with one: overlong forms, surrogates, code points past U+10FFFF and a sequence
// cut short are not valid.
std::size_t Utf8CharacterLength(std::u8string_view bytes);

// The code point of `character`, one valid UTF-8 character.
char32_t CodePointOf(std::u8string_view character);

// True for a character that acts on a terminal or on the order of what follows it on
// the line: the C0 controls, DEL, the C1 controls (U+0080 to U+009F) and the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
bool IsControlCharacter(char32_t point);

// True for a byte that is a control as it stands on a terminal that reads 8-bit codes:
// a C0 control byte, DEL, or 0x80 to 0x9F, such as 0x9B, which starts a sequence there
// as ESC [ does.
bool IsControlByte(unsigned char byte);

// Appends `byte` to `out` as \xNN, in two lower-case hex digits.
void AppendHexEscape(std::string& out, unsigned char byte);
