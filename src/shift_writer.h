// The output file: a banner, then one section per shift, each a header that names the
// shift followed by the text with every byte raised by that shift, modulo 256.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform.h"

enum class WriteResult { kWritten, kCannotOpen, kCannotWrite };

// Writes the output file `outputName`: one section for `shift`, or, when `shift` is 0,
// one for every shift from -128 to 128 in ascending order. Line ends follow the
// platform's text files. A regular file, or a name not yet taken, is written as a new
// file beside it that replaces it only once complete, so a failure leaves any file of
// that name as it was; an existing file keeps its permissions, and a symbolic link is
// followed to the file it names. Anything else, such as a device, is written directly.
// Returns kCannotOpen when the file cannot be created or its name holds a NUL byte, and
// kCannotWrite when a write, the close or the replacement fails.
WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName);

// Takes the output's bytes in order; returns false when it cannot keep them.
using ByteSink = std::function<bool(std::string_view)>;

// Produces the same bytes under `rules` and hands them to `sink`, a block at a time.
// Stops at the first block the sink refuses, and returns false then.
bool WriteShifted(std::string_view text, std::int32_t shift, TextRules rules, const ByteSink& sink);
