#include "quillrot/shift_writer.h"

#include <optional>

#include "platform/text_files.h"
#include "quillrot/output_file.h"
#include "quillrot/output_format.h"

WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName,
                     TextRules rules) {
  std::optional<OutputFile> output = OutputFile::Open(outputName);
  if (!output) {
    return WriteResult::kCannotOpen;
  }
  const bool written = WriteShifted(
      text, shift, rules, [&output](std::string_view bytes) { return output->Write(bytes); });
  const WriteResult failed =
      output->WritesInPlace() ? WriteResult::kPartlyOverwritten : WriteResult::kCannotWrite;
  if (!written) {
    output->Abandon();
    return failed;
  }
  return output->Commit() ? WriteResult::kWritten : failed;
}
