// The output file: a banner, then one section per shift, each a header that names the
// shift followed by the text with every byte raised by that shift, modulo 256.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/text_rules.h"

enum class WriteResult { kWritten, kCannotOpen, kCannotWrite };

// Writes the output file `outputName`: one section for `shift`, or, when `shift` is 0,
// one for every shift from -128 to 128 in ascending order. Line ends follow the
// platform's text files. The file is opened, and replaced or written in place, as
// OutputFile says. Returns kCannotOpen, before writing anything, when the name cannot
// be opened for writing, and kCannotWrite when a write or putting the file in place
// fails.
WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName);

// Takes the output's bytes in order; returns false when it cannot keep them.
using ByteSink = std::function<bool(std::string_view)>;

// Produces the same bytes under `rules` and hands them to `sink`, a block at a time.
// Stops at the first block the sink refuses, and returns false then.
bool WriteShifted(std::string_view text, std::int32_t shift, TextRules rules, const ByteSink& sink);
