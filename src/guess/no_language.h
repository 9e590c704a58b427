// The alternatives to a language: a text may be in none at all, and how likely that
// is, the shifts are weighed against. Three kinds: random bytes; bytes that keep to a
// few values, such as a run of NULs or of spaces; and, for a long text, one byte
// holding more than half of it among random ones, which is most of a program.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The byte that `counts` counts most often, when it holds more than half of them.
std::optional<std::size_t> MostCommonOfMost(const std::array<double, 256>& counts);

// True when `text` keeps to so few byte values that it reads as no language, as a run
// of NULs or of spaces does: four or fewer, and no more than one in four of its bytes.
// The figures of such a text are the models' own, which the calibration, fitted on
// texts with letters in them, would lift.
bool KeepsToFewBytes(std::string_view text);
// The same, of the text that `counts` counts.
bool CountsKeepToFewBytes(const std::array<double, 256>& counts);

// The log-chance of the text whose bytes `counts` counts being no language at all.
// A short text is weighed against the first two kinds, to which its figures are
// fitted; a long one (`isLong`) against the third too, at `oneByteWhereItStands` when
// given (a text read by its pairs: that byte where it stands, as the models read it,
// and random bytes for all the others), else at the byte's own share.
double NoLanguage(const std::array<double, 256>& counts, bool isLong,
                  std::optional<double> oneByteWhereItStands);

// The constants of the alternatives, in a fixed order, for the digest of what the
// calibration was fitted with.
std::vector<double> NoLanguageConstants();
