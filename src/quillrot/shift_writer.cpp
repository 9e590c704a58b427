#include "quillrot/shift_writer.h"

#include <optional>

#include "core/output_format.h"
#include "quillrot/output_file.h"
#include "quillrot/output_format.h"
#include "quillrot/progress.h"

namespace {

// How a failed write leaves `output`: a file written in place has lost what it held.
WriteResult WriteFailure(const OutputFile& output) {
  return output.WritesInPlace() ? WriteResult::kPartlyOverwritten : WriteResult::kCannotWrite;
}

// What a reading of the text that the output did not refuse, and that did not end in
// kDone, means for the output.
WriteResult Failed(InputText::Reading reading) {
  switch (reading) {
    case InputText::Reading::kChanged:
      return WriteResult::kInputChanged;
    case InputText::Reading::kCannotRead:
      return WriteResult::kCannotReadInput;
    case InputText::Reading::kDone:
    case InputText::Reading::kRefused:
      break;
  }
  return WriteResult::kCannotWrite;
}

// Hands each block to `output` and counts it for `progress`.
ByteSink CountedSink(OutputFile& output, ConsoleProgress& progress) {
  return [&output, &progress](std::string_view bytes) {
    const bool kept = output.Write(bytes);
    progress.Add(bytes.size());
    return kept;
  };
}

}  // namespace

WriteResult Quillrot(InputText& text, TypedShift shift, const std::string& outputName,
                     TextRules rules) {
  // A text to be written over its own file is read before the output is opened. The
  // sweep writes the text once for each shift, and line ends written as CR LF go
  // through the format's own translation: both from memory.
  if (shift == kSweepShift || rules.writesCrLf || text.IsNamedBy(outputName)) {
    const InputText::Reading held = text.Hold();
    if (held != InputText::Reading::kDone) {
      return Failed(held);
    }
  }
  std::optional<OutputFile> output = OutputFile::Open(outputName);
  if (!output) {
    return WriteResult::kCannotOpen;
  }
  // Written in place or to a device, the bytes are out before a change could be found:
  // the text is read whole, and checked, first; a file written in place is emptied
  // only by the first write.
  if (!output->ReplacesThroughNewFile()) {
    const InputText::Reading held = text.Hold();
    if (held != InputText::Reading::kDone) {
      output->Abandon();
      return Failed(held);
    }
  }
  ConsoleProgress progress(OutputSize(text, shift, rules), outputName);
  const InputText::Reading written =
      WriteShifted(text, shift, rules, CountedSink(*output, progress));
  // Erased before the messages that follow, and its signal handlers put back before
  // the output puts back its own, which it installed first.
  progress.Finish();
  if (written != InputText::Reading::kDone) {
    output->Abandon();
    return written == InputText::Reading::kRefused ? WriteFailure(*output) : Failed(written);
  }
  // A rewrite that kept the counts still shows in the file's times.
  if (!text.Unchanged()) {
    output->Abandon();
    return WriteResult::kInputChanged;
  }
  return output->Commit() ? WriteResult::kWritten : WriteFailure(*output);
}
