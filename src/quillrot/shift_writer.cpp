#include "quillrot/shift_writer.h"

#include <optional>

#include "platform/text_files.h"
#include "quillrot/output_file.h"
#include "quillrot/output_format.h"
#include "quillrot/progress.h"

WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName,
                     TextRules rules) {
  std::optional<OutputFile> output = OutputFile::Open(outputName);
  if (!output) {
    return WriteResult::kCannotOpen;
  }
  ConsoleProgress progress(OutputSize(text, shift, rules), outputName);
  const bool written =
      WriteShifted(text, shift, rules, [&output, &progress](std::string_view bytes) {
        const bool kept = output->Write(bytes);
        progress.Add(bytes.size());
        return kept;
      });
  // Erased before the messages that follow, and its signal handlers put back before
  // the output puts back its own, which it installed first.
  progress.Finish();
  const WriteResult failed =
      output->WritesInPlace() ? WriteResult::kPartlyOverwritten : WriteResult::kCannotWrite;
  if (!written) {
    output->Abandon();
    return failed;
  }
  return output->Commit() ? WriteResult::kWritten : failed;
}
