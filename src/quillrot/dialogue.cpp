#include "quillrot/dialogue.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/byte_shift.h"
#include "platform/pause.h"
#include "platform/text_files.h"
#include "quillrot/answers.h"
#include "quillrot/echoed_name.h"
#include "quillrot/input_file.h"
#include "quillrot/input_text.h"
#include "quillrot/shift_writer.h"

namespace {

constexpr char kRule[] = "-------------------------------------\n";

// The whole answer line, spaces included.
Answer<std::string> AskInputFileName(std::istream& in, std::ostream& out) {
  out << "Please enter the name of the file you wish to Quillrot: ";
  return ReadLineAnswer(in);
}

// Opens the file `name` through `open` and reads it, reporting on `out` as it goes.
// Nothing, with the error reported, when it cannot be opened or read.
std::unique_ptr<InputText> LoadInputFile(std::ostream& out, const std::string& name,
                                         TextRules rules, InputOpener open) {
  std::unique_ptr<InputText> input = open(name, rules);
  if (!input) {
    out << "\nError opening " << EchoedName(name) << "...\n";
    return nullptr;
  }
  out << "\n" << EchoedName(name) << " opened successfully...\nReading file...";
  if (input->Read().status == TextRead::Status::kCannotRead) {
    out << "\nError reading " << EchoedName(name) << "...\n";
    return nullptr;
  }
  return input;
}

void PrintReport(std::ostream& out, const std::string& name, std::int64_t size, std::int64_t lines,
                 std::int64_t chars) {
  out << "\n\n\n\nReading file complete.\n"
      << kRule << "-> File:\t" << EchoedName(name) << "\n-> Size:\t" << FormatSize(size)
      << " bytes\n"
      << "-> Lines:\t" << lines << "\n-> Characters:\t" << chars << "\n"
      << kRule;
}

// Asks until an answer begins with a whole number in the signed 32-bit range. As with
// any number read from a stream, the read stops at the first character that cannot
// go on with the number, and the rest of the line is left for the next question:
// "12abc" gives 12 and leaves "abc". Blank answers keep the question open. kNothing
// when `in` ends first.
Answer<TypedShift> AskShift(std::istream& in, std::ostream& out) {
  for (;;) {
    out << "\n\nPlease enter the desired Quillrot (0 for unknown): ";
    const Answer<TypedShift> shift = ReadNumberAnswer(in);
    if (shift.how != Answered::kNotANumber) {
      return shift;
    }
    out << "\nPlease enter a whole number from -2147483648 to 2147483647.";
  }
}

// One word: the name ends at the first space or line end. kNothing when `in` ends
// first. The line end right after the name is the end of the answer, not input for the
// pause that follows the dialogue, which waits for what comes after it.
Answer<std::string> AskOutputFileName(std::istream& in, std::ostream& out) {
  out << "\n\nPlease enter the desired output filename: ";
  Answer<std::string> name = ReadWordAnswer(in);
  if (name.how == Answered::kYes && in.peek() == '\n') {
    in.get();
  }
  return name;
}

// Ends a run whose answer could not be taken.
int SayAnswerTooLong(std::ostream& out) {
  out << "\n\nAn answer longer than 1 MiB cannot be taken; nothing was written.\n";
  return kFailed;
}

// Writes the output file and says how that went.
int ShiftIntoOutputFile(std::ostream& out, const std::string& inputName, InputText& input,
                        TypedShift shift, const std::string& outputName, TextRules rules) {
  // On the console before the writing starts, which may take long.
  out << "\nShifting " << EchoedName(inputName) << " with a Quillrot of " << shift << "...\n\n"
      << std::flush;
  const WriteResult result = Quillrot(input, shift, outputName, rules);
  switch (result) {
    case WriteResult::kWritten:
      out << "Shifting complete...\n\n";
      return kSucceeded;
    case WriteResult::kCannotOpen:
      out << "Error opening " << EchoedName(outputName) << "...\n\n";
      return kFailed;
    case WriteResult::kInputChanged:
      out << EchoedName(inputName)
          << " changed while it was being shifted; nothing was written.\n\n";
      return kFailed;
    case WriteResult::kCannotReadInput:
      out << "Error reading " << EchoedName(inputName) << "...\n\n";
      return kFailed;
    case WriteResult::kCannotWrite:
    case WriteResult::kPartlyOverwritten:
      break;
  }
  out << "Error writing " << EchoedName(outputName) << "...\n\n";
  if (result == WriteResult::kPartlyOverwritten) {
    out << EchoedName(outputName) << " was written in place and is now partly overwritten.\n\n";
  }
  return kFailed;
}

}  // namespace

int RunDialogue(std::istream& in, std::ostream& out, TextRules rules, InputOpener open) {
  out << "NOTE: DO NOT USE 0 SHIFT FOR FILES LARGER THAN 10-20 LINES!\n\n";
  const Answer<std::string> inputName = AskInputFileName(in, out);
  if (inputName.how == Answered::kTooLong) {
    return SayAnswerTooLong(out);
  }
  const std::unique_ptr<InputText> input = LoadInputFile(out, inputName.value, rules, open);
  if (!input) {
    return kFailed;
  }
  PrintReport(out, inputName.value, input->size(), input->lines(), input->chars());

  const Answer<TypedShift> shift = AskShift(in, out);
  if (shift.how == Answered::kTooLong) {
    return SayAnswerTooLong(out);
  }
  if (shift.how == Answered::kNothing) {
    out << "\n\nNo Quillrot was entered; nothing was written.\n";
    return kFailed;
  }
  const Answer<std::string> outputName = AskOutputFileName(in, out);
  if (outputName.how == Answered::kTooLong) {
    return SayAnswerTooLong(out);
  }
  if (outputName.how == Answered::kNothing) {
    out << "\n\nNo output filename was entered; nothing was written.\n";
    return kFailed;
  }
  return ShiftIntoOutputFile(out, inputName.value, *input, shift.value, outputName.value, rules);
}

int RunOnConsole(InputOpener open) {
  int status = kFailed;
  try {
    status = RunDialogue(std::cin, std::cout, PlatformTextRules(), open);
  } catch (const std::bad_alloc&) {
    std::cout << "\nNot enough memory to go on.\n";
  }
  std::cout << "\n";
  Pause();
  return status;
}
