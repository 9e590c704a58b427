// The preview quillrot-guess prints of a candidate text: safe to hand any terminal,
// whatever bytes the text holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "guess/encodings.h"

// Up to `characters` characters of `text`, each byte raised by `shift` modulo 256 and
// read in `encoding` as AppendAsUtf8 reads it, `lost` being the byte that loading took
// out of the shifted text; shown in UTF-8. A character is shown as it is, unless it is
// a control character or a bidirectional control, as IsControlCharacter says, or
// none: a byte outside valid UTF-8, a byte the code page leaves undefined, a lone
// surrogate or an odd last byte of UTF-16. Those are shown as \xNN of each byte of the
// text they were read from, a byte put back among them, and a backslash as \\, so that
// the preview holds no control byte and reads back unambiguously. A character or a byte
// shown escaped counts as one character.
std::string Preview(std::string_view text, int shift, const Encoding& encoding, unsigned char lost,
                    std::size_t characters);

// `bytes` shown the same way, unshifted and whole: for names and other input that goes
// into a message.
std::string Escaped(std::string_view bytes);

// Appends `text` to `out` shown as Preview shows it, whole, but with tab and LF as they
// are: for a decoded text on a terminal. Unless `last`, bytes at the end that may start
// a character the next text completes are left out; returns how many.
std::size_t AppendForTerminal(std::string& out, std::string_view text, bool last);
