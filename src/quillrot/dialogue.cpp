#include "quillrot/dialogue.h"

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/growth.h"
#include "quillrot/file_text.h"
#include "quillrot/input_file.h"
#include "quillrot/shift_writer.h"

namespace {

constexpr char kRule[] = "-------------------------------------\n";

// Answers are read a piece at a time, so that an endless one, such as /dev/zero gives,
// ends the run with a message before the system runs out of memory and ends it.
constexpr std::size_t kAnswerPiece = std::size_t{1} << 16;

// Adds `piece` to `answer`. Throws std::bad_alloc once the answer would outgrow the
// memory the system has.
void Append(std::string& answer, std::string_view piece) {
  answer.reserve(GrownCapacity(answer.capacity(), answer.size() + piece.size()));
  answer.append(piece);
}

// The rest of the current line of `in`, without its LF; empty at its end.
std::string ReadAnswerLine(std::istream& in) {
  std::string line;
  std::vector<char> piece(kAnswerPiece);
  for (;;) {
    in.getline(piece.data(), static_cast<std::streamsize>(piece.size()));
    auto stored = static_cast<std::size_t>(in.gcount());
    const bool ended = in.eof();
    const bool filled = !ended && in.fail() && stored + 1 == piece.size();
    if (!ended && !filled) {
      --stored;  // the LF, read but not stored
    }
    Append(line, std::string_view(piece.data(), stored));
    if (!filled) {
      return line;
    }
    in.clear();
  }
}

// The next word of `in`: what follows any spaces and line ends, up to the next one.
// Empty when `in` ends first.
std::optional<std::string> ReadAnswerWord(std::istream& in) {
  std::string word;
  std::string piece;
  if (!(in >> std::setw(kAnswerPiece) >> piece)) {
    return std::nullopt;
  }
  Append(word, piece);
  // A piece as wide as it may be can have cut the word short.
  while (piece.size() == kAnswerPiece) {
    const int next = in.peek();
    if (next == std::char_traits<char>::eof() ||
        std::isspace(static_cast<char>(next), in.getloc())) {
      break;
    }
    in >> std::setw(kAnswerPiece) >> piece;
    Append(word, piece);
  }
  return word;
}

// The whole answer line, spaces included. A CR before the line's LF, as a Windows
// terminal or file sends it, is not part of the name.
std::string AskInputFileName(std::istream& in, std::ostream& out) {
  out << "Please enter the name of the file you wish to Quillrot: ";
  std::string name = ReadAnswerLine(in);
  if (!name.empty() && name.back() == '\r') {
    name.pop_back();
  }
  return name;
}

// The input file as the report describes it: its text counted where it lies, or held
// in memory.
struct InputFile {
  std::int64_t size = 0;
  std::optional<FileText> file;
  LoadedText text;  // when the file is not read where it lies

  std::int64_t lines() const { return file ? file->lines() : text.lines; }
  std::int64_t chars() const {
    return file ? file->chars() : static_cast<std::int64_t>(text.content.size());
  }
};

// Opens and loads the file `name`, reporting on `out` as it goes. Empty, with the
// error reported, when it cannot be opened or read.
std::optional<InputFile> LoadInputFile(std::ostream& out, const std::string& name,
                                       TextRules rules) {
  InputFile input{.size = 0, .file = FileText::Open(name), .text = {}};
  // Binary, because the loader itself folds line ends the way `rules` say, and the
  // same way on every platform. A name holding a NUL byte is not opened: the system
  // would see only the part before it, which names another file.
  std::ifstream stream;
  if (!input.file && name.find('\0') == std::string::npos) {
    stream.open(name, std::ios::binary);
  }
  if (!input.file && !stream.is_open()) {
    out << "\nError opening " << name << "...\n";
    return std::nullopt;
  }
  out << "\n" << name << " opened successfully...\nReading file...";

  if (input.file) {
    input.size = input.file->size();
    if (!input.file->Count(rules)) {
      out << "\nError reading " << name << "...\n";
      return std::nullopt;
    }
    return input;
  }
  input.size = GetSize(name);
  input.text = LoadText(stream, input.size, rules);
  if (input.text.status == LoadedText::Status::kCannotRead) {
    out << "\nError reading " << name << "...\n";
    return std::nullopt;
  }
  // Returning closes the file before the output is opened, which may be this same file.
  return input;
}

void PrintReport(std::ostream& out, const std::string& name, std::int64_t size, std::int64_t lines,
                 std::int64_t chars) {
  out << "\n\n\n\nReading file complete.\n"
      << kRule << "-> File:\t" << name << "\n-> Size:\t" << FormatSize(size) << " bytes\n"
      << "-> Lines:\t" << lines << "\n-> Characters:\t" << chars << "\n"
      << kRule;
}

// Asks until an answer begins with a whole number in the signed 32-bit range. As with
// any number read from a stream, the read stops at the first character that cannot
// go on with the number, and the rest of the line is left for the next question:
// "12abc" gives 12 and leaves "abc". Empty when `in` ends first.
std::optional<std::int32_t> AskShift(std::istream& in, std::ostream& out) {
  for (;;) {
    out << "\n\nPlease enter the desired Quillrot (0 for unknown): ";
    // Blank answers keep the question open, as they do for any number read this way.
    in >> std::ws;
    if (!in || in.eof()) {
      return std::nullopt;
    }
    std::int32_t shift = 0;
    if (in >> shift) {
      return shift;
    }
    out << "\nPlease enter a whole number from -2147483648 to 2147483647.";
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
}

// One word: the name ends at the first space or line end. Empty when `in` ends first.
// The line end right after the name is the end of the answer, not input for the pause
// that follows the dialogue, which waits for what comes after it.
std::optional<std::string> AskOutputFileName(std::istream& in, std::ostream& out) {
  out << "\n\nPlease enter the desired output filename: ";
  std::optional<std::string> name = ReadAnswerWord(in);
  if (name && in.peek() == '\n') {
    in.get();
  }
  return name;
}

// Writes the output file and says how that went.
int ShiftIntoOutputFile(std::ostream& out, const std::string& inputName, const InputFile& input,
                        std::int32_t shift, const std::string& outputName, TextRules rules) {
  // On the console before the writing starts, which may take long.
  out << "\nShifting " << inputName << " with a Quillrot of " << shift << "...\n\n" << std::flush;
  const WriteResult result = input.file
                                 ? Quillrot(*input.file, shift, outputName, rules)
                                 : Quillrot(input.text.content.view(), shift, outputName, rules);
  switch (result) {
    case WriteResult::kWritten:
      out << "Shifting complete...\n\n";
      return kSucceeded;
    case WriteResult::kCannotOpen:
      out << "Error opening " << outputName << "...\n\n";
      return kFailed;
    case WriteResult::kInputChanged:
      out << inputName << " changed while it was being shifted; nothing was written.\n\n";
      return kFailed;
    case WriteResult::kCannotReadInput:
      out << "Error reading " << inputName << "...\n\n";
      return kFailed;
    case WriteResult::kCannotWrite:
      break;
  }
  out << "Error writing " << outputName << "...\n\n";
  return kFailed;
}

}  // namespace

int RunDialogue(std::istream& in, std::ostream& out, TextRules rules) {
  out << "NOTE: DO NOT USE 0 SHIFT FOR FILES LARGER THAN 10-20 LINES!\n\n";
  const std::string inputName = AskInputFileName(in, out);
  const std::optional<InputFile> input = LoadInputFile(out, inputName, rules);
  if (!input) {
    return kFailed;
  }
  PrintReport(out, inputName, input->size, input->lines(), input->chars());

  const std::optional<std::int32_t> shift = AskShift(in, out);
  if (!shift) {
    out << "\n\nNo Quillrot was entered; nothing was written.\n";
    return kFailed;
  }
  const std::optional<std::string> outputName = AskOutputFileName(in, out);
  if (!outputName) {
    out << "\n\nNo output filename was entered; nothing was written.\n";
    return kFailed;
  }
  return ShiftIntoOutputFile(out, inputName, *input, *shift, *outputName, rules);
}
