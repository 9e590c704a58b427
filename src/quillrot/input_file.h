// The input file: its size on disk, as measured and as the report shows it, and its
// text, loaded whole into memory.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "core/text_rules.h"

// The size of the named file in bytes, every byte counted, line ends included.
// Returns 0 for a file that cannot be measured: one that does not exist, or one that is
// not a regular file (a folder, a device, a pipe).
std::int64_t GetSize(const std::string& name);

// `bytes` as the report shows a size: whole up to six digits, beyond that with six
// significant digits and an exponent of at least three digits (1.04858e+006).
std::string FormatSize(std::int64_t bytes);

// Memory for a loaded text. It is not cleared when allocated, and it asks for large
// pages, because mapping in a fresh store the size of a file costs more than filling it.
class TextStore {
 public:
  char* data() { return bytes_.get(); }
  std::size_t size() const { return used_; }
  std::string_view view() const { return {bytes_.get(), used_}; }

  // Makes room for `more` bytes after those held, keeping them; the store grows as
  // GrownCapacity says. Throws std::bad_alloc when the memory cannot be had or is more
  // than the system has.
  void MakeRoom(std::size_t more);
  // Sets the size to `size`, which must fit the room made; new bytes are undefined.
  void resize(std::size_t size) { used_ = size; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
  std::size_t room_ = 0;
};

struct LoadedText {
  enum class Status { kLoaded, kCannotRead };

  Status status = Status::kLoaded;
  // Every line of the file in order, each without its line terminator, nothing between
  // them. Any other byte, a NUL or a lone CR included, is kept.
  TextStore content;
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
