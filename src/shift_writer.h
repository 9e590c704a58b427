// The output file: a banner, then one section per shift, each a header that names the
// shift followed by the text with every byte raised by that shift, modulo 256.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform.h"

enum class WriteResult { kWritten, kCannotOpen, kCannotWrite };

// Writes the output file `outputName`, replacing any file of that name: one section for
// `shift`, or, when `shift` is 0, one for every shift from -128 to 128 in ascending
// order. Line ends follow the platform's text files. Returns kCannotOpen when the file
// cannot be created, and kCannotWrite when a write or the close fails; the file then
// keeps what reached it.
WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName);

// Writes the same bytes to `out` under `rules`. Stops writing once `out` fails; the
// failure shows in its state.
void WriteShifted(std::ostream& out, std::string_view text, std::int32_t shift, TextRules rules);
