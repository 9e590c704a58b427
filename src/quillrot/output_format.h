// The output format written: the banner, then one section per shift, each a header that
// names the shift followed by the text with every byte raised by that shift, modulo 256
// (see core/output_format.h).
#pragma once

#include <cstdint>

#include "core/byte_shift.h"
#include "core/text_reader.h"
#include "core/text_rules.h"
#include "quillrot/input_text.h"

// Hands `sink` the output for `text`, a block at a time: one section for `shift`, or,
// for the sweep's shift, one for every shift of the sweep in ascending order, with line
// ends written as `rules` say. Each section's text is the text shifting itself into the
// sink. Stops at the first block the sink refuses, with kRefused, and at the first
// reading of the text that fails, with what it gave.
InputText::Reading WriteShifted(const InputText& text, TypedShift shift, TextRules rules,
                                const ByteSink& sink);

// The number of bytes WriteShifted hands its sink for the same `text`, `shift` and
// `rules`, counted without writing them. Where line ends are written as CR LF, the
// shifted bytes that become LFs are counted from the text held in memory; of a text
// that is not, only the CR LFs of the banner and the headers are.
std::uint64_t OutputSize(const InputText& text, TypedShift shift, TextRules rules);
