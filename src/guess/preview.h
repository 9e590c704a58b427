// The preview quillrot-guess prints of a candidate text: safe to hand any terminal,
// whatever bytes the text holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Up to `characters` characters of `text`, each byte raised by `shift` modulo 256.
// A character of valid UTF-8 is shown as it is, unless it is a control character:
// bytes below 0x20, DEL, the C1 controls from U+0080 to U+009F, and every byte that is
// not part of valid UTF-8 are shown as \xNN, and a backslash as \\, so that the preview
// holds no control byte and reads back unambiguously. A character or a byte shown
// escaped counts as one character.
std::string Preview(std::string_view text, int shift, std::size_t characters);

// `bytes` shown the same way, unshifted and whole: for names and other input that goes
// into a message.
std::string Escaped(std::string_view bytes);

// Appends `text` to `out` shown as Preview shows it, whole, but with tab and LF as they
// are: for a decoded text on a terminal. Unless `last`, bytes at the end that may start
// a character the next text completes are left out; returns how many.
std::size_t AppendForTerminal(std::string& out, std::string_view text, bool last);
