// quillrot: asks for a text file, reports its size, lines and characters, and writes a
// copy in which every byte is raised by a shift the user chooses, modulo 256. A shift
// of 0 means the shift is unknown: the copy then holds the text under every shift from
// -128 to 128, so that the user can look for the one that reads plainly.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <locale>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/growth.h"
#include "quillrot/input_file.h"
#include "platform/pause.h"
#include "platform/text_files.h"
#include "quillrot/shift_writer.h"

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;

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

// The rest of the current line of standard input, without its LF; empty at its end.
std::string ReadAnswerLine() {
  std::string line;
  std::vector<char> piece(kAnswerPiece);
  for (;;) {
    std::cin.getline(piece.data(), static_cast<std::streamsize>(piece.size()));
    auto stored = static_cast<std::size_t>(std::cin.gcount());
    const bool ended = std::cin.eof();
    const bool filled = !ended && std::cin.fail() && stored + 1 == piece.size();
    if (!ended && !filled) {
      --stored;  // the LF, read but not stored
    }
    Append(line, std::string_view(piece.data(), stored));
    if (!filled) {
      return line;
    }
    std::cin.clear();
  }
}

// The next word of standard input: what follows any spaces and line ends, up to the
// next one. Empty when standard input ends first.
std::optional<std::string> ReadAnswerWord() {
  std::string word;
  std::string piece;
  if (!(std::cin >> std::setw(kAnswerPiece) >> piece)) {
    return std::nullopt;
  }
  Append(word, piece);
  // A piece as wide as it may be can have cut the word short.
  while (piece.size() == kAnswerPiece) {
    const int next = std::cin.peek();
    if (next == std::char_traits<char>::eof() ||
        std::isspace(static_cast<char>(next), std::cin.getloc())) {
      break;
    }
    std::cin >> std::setw(kAnswerPiece) >> piece;
    Append(word, piece);
  }
  return word;
}

// The whole answer line, spaces included. A CR before the line's LF, as a Windows
// terminal or file sends it, is not part of the name.
std::string ReadInputFileName() {
  std::cout << "Please enter the name of the file you wish to Quillrot: ";
  std::string name = ReadAnswerLine();
  if (!name.empty() && name.back() == '\r') {
    name.pop_back();
  }
  return name;
}

void PrintReport(const std::string& filename, std::int64_t size, std::int64_t lines,
                 std::int64_t chars) {
  std::cout << "\n\n\n\nReading file complete.\n"
            << kRule << "-> File:\t" << filename << "\n-> Size:\t" << FormatSize(size) << " bytes\n"
            << "-> Lines:\t" << lines << "\n-> Characters:\t" << chars << "\n"
            << kRule;
}

// Asks until an answer begins with a whole number in the signed 32-bit range. As with
// any number read from a stream, the read stops at the first character that cannot
// go on with the number, and the rest of the line is left for the next question:
// "12abc" gives 12 and leaves "abc". Empty when standard input ends first.
std::optional<std::int32_t> ReadShift() {
  for (;;) {
    std::cout << "\n\nPlease enter the desired Quillrot (0 for unknown): ";
    // Blank answers keep the question open, as they do for any number read this way.
    std::cin >> std::ws;
    if (!std::cin || std::cin.eof()) {
      return std::nullopt;
    }
    std::int32_t shift = 0;
    if (std::cin >> shift) {
      return shift;
    }
    std::cout << "\nPlease enter a whole number from -2147483648 to 2147483647.";
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
}

// One word: the name ends at the first space or line end. Empty when standard input
// ends first. The line end right after the name is the end of the answer, not input
// for the pause, which waits for what comes after it.
std::optional<std::string> ReadOutputFileName() {
  std::cout << "\n\nPlease enter the desired output filename: ";
  std::optional<std::string> name = ReadAnswerWord();
  if (name && std::cin.peek() == '\n') {
    std::cin.get();
  }
  return name;
}

int WriteOutput(const std::string& filename, std::string_view filecontent) {
  const std::optional<std::int32_t> shift = ReadShift();
  if (!shift) {
    std::cout << "\n\nNo Quillrot was entered; nothing was written.\n";
    return kFailed;
  }
  const std::optional<std::string> outputfilename = ReadOutputFileName();
  if (!outputfilename) {
    std::cout << "\n\nNo output filename was entered; nothing was written.\n";
    return kFailed;
  }

  // On the console before the writing starts, which may take long.
  std::cout << "\nShifting " << filename << " with a Quillrot of " << *shift << "...\n\n"
            << std::flush;
  switch (Quillrot(filecontent, *shift, *outputfilename)) {
    case WriteResult::kWritten:
      std::cout << "Shifting complete...\n\n";
      return kSucceeded;
    case WriteResult::kCannotOpen:
      std::cout << "Error opening " << *outputfilename << "...\n\n";
      return kFailed;
    case WriteResult::kCannotWrite:
      break;
  }
  std::cout << "Error writing " << *outputfilename << "...\n\n";
  return kFailed;
}

int Run() {
  std::cout << "NOTE: DO NOT USE 0 SHIFT FOR FILES LARGER THAN 10-20 LINES!\n\n";
  const std::string filename = ReadInputFileName();

  // Binary, because the loader itself folds line ends the way the platform's text
  // files want, and the same way on every platform. A name holding a NUL byte is not
  // opened: the system would see only the part before it, which names another file.
  std::ifstream file;
  if (filename.find('\0') == std::string::npos) {
    file.open(filename, std::ios::binary);
  }
  if (!file.is_open()) {
    std::cout << "\nError opening " << filename << "...\n";
    return kFailed;
  }
  std::cout << "\n" << filename << " opened successfully...\nReading file...";

  const std::int64_t size = GetSize(filename);
  const LoadedText text = LoadText(file, size, PlatformTextRules());
  // Closed before the output is opened, which may be this same file.
  file.close();
  if (text.status == LoadedText::Status::kCannotRead) {
    std::cout << "\nError reading " << filename << "...\n";
    return kFailed;
  }

  const auto chars = static_cast<std::int64_t>(text.content.size());
  PrintReport(filename, size, text.lines, chars);
  return WriteOutput(filename, text.content.view());
}

}  // namespace

int main() {
  int status = kFailed;
  try {
    status = Run();
  } catch (const std::bad_alloc&) {
    std::cout << "\nNot enough memory to go on.\n";
  }
  std::cout << "\n";
  Pause();
  return status;
}
