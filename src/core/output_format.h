// What a file that quillrot writes holds, for the writer and for every reader of such
// files: a banner, then one section for a single shift, or one for each shift of the
// sweep in ascending order, each a header that names its shift followed by the text
// with every byte raised by that shift. Under CR LF rules every LF of the file, in the
// banner, the headers and the shifted text alike, is written as CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_shift.h"
#include "core/text_rules.h"

// The file's first bytes, before any section.
inline constexpr std::string_view kOutputBanner = "QUILLROT (Tessarine) SHIFT:\n\n";

// A section's header is the opening, the shift in decimal, then the rule.
inline constexpr std::string_view kSectionHeaderOpening = "\n\nShift: ";
inline constexpr std::string_view kSectionHeaderRule = "\n---------------------\n";

// The shift typed to ask for the sweep: it stands for "unknown", not for a shift.
inline constexpr TypedShift kSweepShift = 0;

// The sections of the sweep, from the lowest shift to the highest, both included:
// 257 sections, the first and the last holding the same bytes.
inline constexpr TypedShift kLowestSweepShift = -128;
inline constexpr TypedShift kHighestSweepShift = 128;

// The header of the section for `shift`, before the line ends are written.
std::string SectionHeader(TypedShift shift);

// Appends `bytes` to `out` as the file holds them under `rules`: under CR LF rules with
// every LF written as CR LF, otherwise as they are.
void AppendWritten(std::string_view bytes, TextRules rules, std::string& out);

// The number of bytes AppendWritten appends for `bytes` under `rules`.
std::uint64_t WrittenSize(std::string_view bytes, TextRules rules);
