#include "quillrot/shift_writer.h"

#include <optional>

#include "quillrot/input_file.h"
#include "quillrot/output_file.h"
#include "quillrot/output_format.h"
#include "quillrot/progress.h"

namespace {

// How a failed write leaves `output`: a file written in place has lost what it held.
WriteResult WriteFailure(const OutputFile& output) {
  return output.WritesInPlace() ? WriteResult::kPartlyOverwritten : WriteResult::kCannotWrite;
}

// Hands each block to `output` and counts it for `progress`.
ByteSink CountedSink(OutputFile& output, ConsoleProgress& progress) {
  return [&output, &progress](std::string_view bytes) {
    const bool kept = output.Write(bytes);
    progress.Add(bytes.size());
    return kept;
  };
}

// Writes `text` to the open `output` and puts it in place.
WriteResult WriteFromMemory(std::string_view text, TypedShift shift, TextRules rules,
                            const std::string& outputName, OutputFile& output) {
  ConsoleProgress progress(OutputSize(text, shift, rules), outputName);
  const bool written = WriteShifted(text, shift, rules, CountedSink(output, progress));
  // Erased before the messages that follow, and its signal handlers put back before
  // the output puts back its own, which it installed first.
  progress.Finish();
  if (!written) {
    output.Abandon();
    return WriteFailure(output);
  }
  return output.Commit() ? WriteResult::kWritten : WriteFailure(output);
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
WriteResult WriteFromFile(const FileText& file, TypedShift shift, TextRules rules,
                          const std::string& outputName, OutputFile& output) {
  // The banner and the section's header, which is all the format writes for no text,
  // then the text.
  const std::uint64_t size =
      OutputSize({}, shift, rules) + static_cast<std::uint64_t>(file.chars());
  ConsoleProgress progress(size, outputName);
  const ByteSink sink = CountedSink(output, progress);
  const bool written = WriteShifted({}, shift, rules, sink);
  const FileText::Reading reading =
      written ? file.ShiftInto(shift, rules, sink) : FileText::Reading::kRefused;
  progress.Finish();
  if (!written) {
    output.Abandon();
    return WriteResult::kCannotWrite;
  }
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

WriteResult Quillrot(std::string_view text, TypedShift shift, const std::string& outputName,
                     TextRules rules) {
  std::optional<OutputFile> output = OutputFile::Open(outputName);
  if (!output) {
    return WriteResult::kCannotOpen;
  }
  return WriteFromMemory(text, shift, rules, outputName, *output);
}

WriteResult Quillrot(const FileText& file, TypedShift shift, const std::string& outputName,
                     TextRules rules) {
  // A text to be written over its own file is read before the output is opened. The
  // sweep writes the text once for each shift, and line ends written as CR LF go
  // through the format's own translation: both from memory.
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
    return WriteFromFile(file, shift, rules, outputName, *output);
  }
  // Written in place or to a device, the bytes are out before a change could be found:
  // the text is read whole, and checked, first; a file written in place is emptied
  // only by the first write.
  TextStore text;
  const FileText::Reading reading = file.LoadInto(text, rules);
  if (reading != FileText::Reading::kDone) {
    output->Abandon();
    return Failed(reading);
  }
  return WriteFromMemory(text.view(), shift, rules, outputName, *output);
}
