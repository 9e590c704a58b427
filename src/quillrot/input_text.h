// The input's text, which the report counts and the writer shifts, once or for every
// shift of the sweep: "a text that can be read again". It is held in memory, or read
// where it lies in its file, a block at a time, so that the memory a run holds stays the
// same whatever the file's size (see MemoryText and FileText).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_shift.h"
#include "core/text_reader.h"
#include "core/text_rules.h"

class InputText {
 public:
  // How a reading of the text after the first went.
  enum class Reading {
    kDone,        // the text was the one counted, whole
    kRefused,     // the sink refused a block; the reading stopped there
    kChanged,     // the file no longer holds the text counted
    kCannotRead,  // the system could not read the file
  };

  virtual ~InputText() = default;

  // Reads the text to its end, once, under the rules it was opened with, and counts its
  // lines and characters: an LF ends a line, a CR right before an LF belongs to the
  // line end, and under Windows' rules the text ends at its first 0x1A byte. A failed
  // read gives kCannotRead and its error; the text is then of no use. Throws
  // std::bad_alloc when the text is to be held in memory and does not fit.
  virtual TextRead Read() = 0;

  // The size of the file in bytes, line ends included, as the report shows it.
  virtual std::int64_t size() const = 0;
  // The line ends Read met, plus one: the part after the last line end counts as a line
  // even when it is empty.
  virtual std::int64_t lines() const = 0;
  // The bytes of the text, line ends left out.
  virtual std::int64_t chars() const = 0;

  // The characters, every line without its end, when they are held in memory.
  virtual std::optional<std::string_view> held() const = 0;

  // Holds the text in memory from now on, unless it is held already: read again, and
  // checked to be the one counted in a file as it was. kChanged when it is not, and
  // kCannotRead when a read fails; it is then not held. Throws std::bad_alloc when the
  // text does not fit in memory.
  virtual Reading Hold() = 0;

  // Hands `sink` the characters, each raised by `shift` modulo 256, a block at a time.
  // Read where it lies, the text says kChanged as soon as it is not the one counted,
  // and only after the last block when it differs by its counts alone; a caller that
  // must not keep a changed text checks Unchanged() after it.
  virtual Reading ShiftInto(ByteShift shift, const ByteSink& sink) const = 0;

  // False once the file the text is still to be read from is not as it was when it was
  // opened: same size, same times. A text held in memory is unchanged.
  virtual bool Unchanged() const = 0;

  // True when `name` names the file the text is still to be read from.
  virtual bool IsNamedBy(const std::string& name) const = 0;
};

// Opens the named file for its text under `rules`. Nothing when it cannot be opened.
using InputOpener = std::unique_ptr<InputText> (*)(const std::string& name, TextRules rules);

// The tool's way: a file that can be read where it lies is (see FileText::Open); any
// other, a pipe or a device, is read once and held in memory.
std::unique_ptr<InputText> OpenInputText(const std::string& name, TextRules rules);

// Every text held in memory, as a pipe's is. For the tests, which hold both ways to the
// same bytes.
std::unique_ptr<InputText> OpenTextInMemory(const std::string& name, TextRules rules);
