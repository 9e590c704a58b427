#include "quillrot/shift_writer.h"

#include <optional>

#include "platform/text_files.h"
#include "quillrot/input_file.h"
#include "quillrot/output_file.h"
#include "quillrot/output_format.h"

namespace {

// Writes `text` to the open `output` and puts it in place.
WriteResult WriteFromMemory(std::string_view text, std::int32_t shift, TextRules rules,
                            OutputFile& output) {
  const bool written = WriteShifted(
      text, shift, rules, [&output](std::string_view bytes) { return output.Write(bytes); });
  if (!written) {
    output.Abandon();
    return WriteResult::kCannotWrite;
  }
  return output.Commit() ? WriteResult::kWritten : WriteResult::kCannotWrite;
}

// What a reading of the file that did not end in kDone means for the output.
WriteResult Failed(FileText::Reading reading) {
  switch (reading) {
    case FileText::Reading::kChanged:
      return WriteResult::kInputChanged;
    case FileText::Reading::kCannotRead:
      return WriteResult::kCannotReadInput;
    case FileText::Reading::kDone:
    case FileText::Reading::kRefused:
      break;
  }
  return WriteResult::kCannotWrite;
}

// Writes the text of `file` to the open `output`, which takes its name through a new
// file, straight from the file, and puts it in place if the file was as counted to the
// end.
WriteResult WriteFromFile(const FileText& file, std::int32_t shift, TextRules rules,
                          OutputFile& output) {
  const ByteSink sink = [&output](std::string_view bytes) { return output.Write(bytes); };
  // The banner and the section's header, which is all the format writes for no text.
  if (!WriteShifted({}, shift, rules, sink)) {
    output.Abandon();
    return WriteResult::kCannotWrite;
  }
  const FileText::Reading reading = file.ShiftInto(shift, rules, sink);
  if (reading != FileText::Reading::kDone) {
    output.Abandon();
    return Failed(reading);
  }
  // A rewrite that kept the counts still shows in the file's times.
  if (!file.Unchanged()) {
    output.Abandon();
    return WriteResult::kInputChanged;
  }
  return output.Commit() ? WriteResult::kWritten : WriteResult::kCannotWrite;
}

}  // namespace

WriteResult Quillrot(std::string_view text, std::int32_t shift, const std::string& outputName,
                     TextRules rules) {
  std::optional<OutputFile> output = OutputFile::Open(outputName);
  if (!output) {
    return WriteResult::kCannotOpen;
  }
  return WriteFromMemory(text, shift, rules, *output);
}

WriteResult Quillrot(const FileText& file, std::int32_t shift, const std::string& outputName,
                     TextRules rules) {
  // Opening an output written in place empties it, so a text to be written over its own
  // file is read before. The sweep writes the text once for each shift, and lines ends
  // written as CR LF go through the format's own translation: both from memory.
  if (shift == 0 || rules.writesCrLf || file.IsNamedBy(outputName)) {
    TextStore text;
    const FileText::Reading reading = file.LoadInto(text, rules);
    if (reading != FileText::Reading::kDone) {
      return Failed(reading);
    }
    return Quillrot(text.view(), shift, outputName, rules);
  }
  std::optional<OutputFile> output = OutputFile::Open(outputName);
  if (!output) {
    return WriteResult::kCannotOpen;
  }
  if (output->ReplacesThroughNewFile()) {
    return WriteFromFile(file, shift, rules, *output);
  }
  // Written in place or to a device, the bytes are out before a change could be found:
  // the text is read whole, and checked, first.
  TextStore text;
  const FileText::Reading reading = file.LoadInto(text, rules);
  if (reading != FileText::Reading::kDone) {
    output->Abandon();
    return Failed(reading);
  }
  return WriteFromMemory(text.view(), shift, rules, *output);
}
