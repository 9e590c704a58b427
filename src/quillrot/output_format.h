// The output format: a banner, then one section per shift, each a header that names the
// shift followed by the text with every byte raised by that shift, modulo 256.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/byte_shift.h"
#include "core/text_rules.h"

// Takes the output's bytes in order; returns false when it cannot keep them.
using ByteSink = std::function<bool(std::string_view)>;

// Hands `sink` the output for `text`, a block at a time: one section for `shift`, or,
// when `shift` is 0, one for every shift from -128 to 128 in ascending order, with line
// ends written as `rules` say. Stops at the first block the sink refuses, and returns
// false then.
bool WriteShifted(std::string_view text, TypedShift shift, TextRules rules, const ByteSink& sink);

// The number of bytes WriteShifted hands its sink for the same `text`, `shift` and
// `rules`, counted without writing them.
std::uint64_t OutputSize(std::string_view text, TypedShift shift, TextRules rules);
