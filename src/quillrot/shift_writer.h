// The output file written in the output format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_rules.h"

enum class WriteResult { kWritten, kCannotOpen, kCannotWrite, kPartlyOverwritten };

// Writes `text` under `shift` in the output format (see WriteShifted) to the output
// file `outputName`, with line ends as `rules` say. The file is opened, and replaced or
// written in place, as OutputFile says. Returns kCannotOpen, before writing anything,
// when the name cannot be opened for writing, and kCannotWrite when a write or putting
// the file in place fails; the file is then abandoned as OutputFile says. A file
// written in place has lost what it held by then: its failure is kPartlyOverwritten.
WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName,
                     TextRules rules);
