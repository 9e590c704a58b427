// The output file written in the output format.
#pragma once

#include <string>

#include "core/byte_shift.h"
#include "core/text_rules.h"
#include "quillrot/input_text.h"

enum class WriteResult {
  kWritten,
  kCannotOpen,
  kCannotWrite,
  kPartlyOverwritten,
  kInputChanged,
  kCannotReadInput,
};

// Writes `text` under `shift` in the output format (see WriteShifted) to the output
// file `outputName`, with line ends as `rules` say. The file is opened, and replaced or
// written in place, as OutputFile says. An output that takes its name through a new
// file gets a text read where it lies straight from its file, a block at a time; the
// sweep, line ends written as CR LF, an output that is the input's own file, and any
// other output get it from memory, where it is held first. Returns kCannotOpen, before
// writing anything, when the name cannot be opened for writing, and kCannotWrite when
// a write or putting the file in place fails; the file is then abandoned as OutputFile
// says. A file written in place has lost what it held by then: its failure is
// kPartlyOverwritten. Returns kInputChanged when the file no longer holds the text
// counted, and kCannotReadInput when it cannot be read: the output is then abandoned,
// and one that replaces its file leaves it as it was. Throws std::bad_alloc when the
// text is to be in memory and does not fit.
WriteResult Quillrot(InputText& text, TypedShift shift, const std::string& outputName,
                     TextRules rules);
