// The input file: its size on disk, as measured and as the report shows it, and its
// text, loaded whole into memory.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "platform.h"

// The size of the named file in bytes, every byte counted, line ends included.
// Returns 0 for a file that cannot be measured: one that does not exist, or one that is
// not a regular file (a folder, a device, a pipe).
std::int64_t GetSize(const std::string& name);

// `bytes` as the report shows a size: whole up to six digits, beyond that with six
// significant digits and an exponent of at least three digits (1.04858e+006).
std::string FormatSize(std::int64_t bytes);

struct LoadedText {
  enum class Status { kLoaded, kCannotRead };

  Status status = Status::kLoaded;
  // Every line of the file in order, each without its line terminator, nothing between
  // them. Any other byte, a NUL or a lone CR included, is kept.
  std::string content;
  // The number of line ends plus one: the part after the last line end counts as a
  // line even when it is empty.
  std::int64_t lines = 0;
};

// Reads `in` to its end. An LF ends a line; a CR right before an LF belongs to the
// line end; with `rules.endsAtCtrlZ` the text ends at the first 0x1A byte. `sizeHint`,
// the expected number of bytes, lets the store be reserved once; the text may be
// longer or shorter. A failing read gives kCannotRead. Throws std::bad_alloc when the
// text does not fit in memory.
LoadedText LoadText(std::istream& in, std::int64_t sizeHint, TextRules rules);
