// quillrot-guess: names the shifts under which a file, read as quillrot loads it,
// reads as written language, best first, each with a preview of the text it gives.
//
//   quillrot-guess [-n N] [-c TEXT] [-d] [-q] [FILE]...
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/byte_shift.h"
#include "guess/decode.h"
#include "guess/guessed_file.h"
#include "guess/options.h"
#include "guess/preview.h"
#include "guess/quillrot_file.h"
#include "guess/ranking.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/input_files.h"
#include "platform/output_files.h"
#include "platform/temporary_files.h"
#include "platform/text_files.h"

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

constexpr std::string_view kProgram = "quillrot-guess";

constexpr char kUsage[] =
    "Usage: quillrot-guess [OPTION]... [FILE]...\n"
    "Names the shifts under which each FILE, or standard input when FILE is - or\n"
    "absent, reads as written language, best first. Each line holds the shift to\n"
    "give quillrot to get the text back (256 for a text already plain), how likely\n"
    "the guess holds it to be the right one, the start of the text under that shift\n"
    "shown in UTF-8, and the encoding the text reads in, each separated by a tab;\n"
    "with several FILEs, the file's name comes first. Of a sweep that quillrot\n"
    "wrote, the first field names the section that reads plainly (-128 to 127); of a\n"
    "file quillrot wrote, only its sections' text is read, and standard error says\n"
    "which kind.\n"
    "\n"
    "Languages: English, German, French, Spanish, Italian, Portuguese, Dutch,\n"
    "Swedish, Danish, Norwegian, Finnish, Estonian, Lithuanian, Latvian, Polish,\n"
    "Czech, Slovak, Slovenian, Croatian, Serbian (Latin and Cyrillic), Hungarian,\n"
    "Romanian, Turkish, Catalan, Basque, Galician, Esperanto, Irish, Occitan,\n"
    "Indonesian, Vietnamese, Russian, Ukrainian, Belarusian, Bulgarian, Greek,\n"
    "Georgian, Chinese (simplified and traditional), Japanese, Korean, Thai, Hindi,\n"
    "Marathi, Nepali, Bengali, Assamese, Punjabi, Gujarati, Odia, Tamil, Telugu,\n"
    "Kannada, Malayalam, Burmese and Dzongkha; and source code and structured text.\n"
    "Encodings: UTF-8, UTF-16 (either byte order, with or without a byte-order\n"
    "mark), ISO-8859-1, -2, -5 and -7, windows-1250 to windows-1254, KOI8-R, KOI8-U,\n"
    "CP437, CP850 and CP866.\n"
    "\n"
    "  -n, --top=N      print the N best shifts, from 1 to 256 (default 3)\n"
    "  -c, --crib=TEXT  only shifts under which the text contains TEXT\n"
    "  -d, --decode     write the text under the best shift instead, one FILE's\n"
    "                   after another, in its own encoding\n"
    "  -q, --quiet      say nothing on standard error but what went wrong\n"
    "  -h, --help       print this help and exit\n"
    "  -V, --version    print the version and exit\n"
    "\n"
    "Long options may be shortened to any start that names one option.\n"
    "\n"
    "Exit status:\n"
    "  0  every FILE was read and its shifts printed, or with --decode its text\n"
    "     written; with --crib, each FILE had a shift giving a text containing TEXT\n"
    "  1  a FILE could not be read, changed while --decode read it, or with --crib\n"
    "     had no shift giving a text containing TEXT, while the other FILEs still\n"
    "     went on; or standard output could not be written\n"
    "  2  the command line is wrong, and nothing was read\n";

constexpr char kVersion[] = "quillrot-guess " QUILLROT_VERSION
                            "\n"
                            "Copyright (c) 2026 the Quillrot developers\n"
                            "License: MIT\n";

void SayBadCommandLine(std::string_view problem) {
  std::cerr << kProgram << ": " << problem << "\nTry 'quillrot-guess --help'.\n";
}

std::string Reason(std::error_code error) {
  return error ? error.message() : "the system gave no reason";
}

std::string Reason(int error) { return Reason(std::error_code(error, std::generic_category())); }

// Says on standard error, as GNU tools do, what happened to the file shown as `file`,
// its name escaped or "standard input".
void Say(std::string_view file, std::string_view what) {
  std::cerr << kProgram << ": " << file << ": " << what << "\n";
}

// Says that a write to standard output failed, and why.
void SayWriteFailed(std::error_code error) { Say("standard output", Reason(error)); }
void SayWriteFailed(int error) { SayWriteFailed(std::error_code(error, std::generic_category())); }

std::string Percent(double confidence) {
  return std::to_string(static_cast<int>(std::lround(100 * confidence))) + "%";
}

// The byte that loading took out of the text under `shift`: the LFs of the file, or of
// a file quillrot wrote, those of the file it loaded, raised since by its section's
// shift.
unsigned char LostUnder(int shift, const std::optional<FirstHeader>& header) {
  const ByteShift raised = header ? header->shift : 0;
  return static_cast<unsigned char>(ShiftedByte(ShiftedByte('\n', raised), ByteShiftOf(shift)));
}

// What standard error says of a file quillrot wrote, shown as `shownName`, so that the
// first column is read as meant.
void SayKindOfFile(const FirstHeader& header, bool sweep, std::string_view shownName) {
  if (sweep) {
    Say(shownName,
        "a sweep written by quillrot: the first field names its section that reads plainly");
  } else {
    Say(shownName, "one section written by quillrot with shift " + std::to_string(header.written) +
                       ": the first field is the shift that gives its text back");
  }
}

// What standard error says before standard input is read from a terminal, where the
// guess would otherwise wait without a word: how to end the text.
void SayReadingTerminal(const std::string& keys) {
  Say("standard input",
      keys.empty() ? "reading the terminal until its input ends"
                   : "reading the terminal; end the text with " + keys + " at the start of a line");
}

// True when standard output is the regular file `in` itself: the decoded text written
// to its end would be read again, and the file grow until the disk is full.
bool IsStandardOutput(std::FILE* in) {
  FileStamp input;
  FileStamp output;
  return StampOf(stdout, output) && StampOf(in, input) && input.device == output.device &&
         input.inode == output.inode;
}

// How the guess on one file went.
enum class Outcome { kGuessed, kFileFailed, kWriteFailed };

// Prints the candidates of the file `name` ("-" for standard input), shown in messages
// as `shownName`, or with --decode its text, each line after `label`, which is empty
// unless several files are read. Says on standard error what went wrong.
Outcome GuessFile(const std::string& name, const std::string& shownName, const Options& options,
                  TextRules rules, const std::string& label) {
  const bool fromStandardInput = name == "-";
  // Read through C's streams, which tell a failed read from the end of the input
  // (an istream on standard input does not); the candidates go out through iostreams.
  const Stream file = fromStandardInput ? nullptr : OpenForReading(name);
  if (fromStandardInput) {
    ReadStandardInputAsBytes();
  } else if (!file) {
    Say(shownName, Reason(errno));
    return Outcome::kFileFailed;
  }
  std::FILE* in = file ? file.get() : stdin;
  if (options.decode && IsStandardOutput(in)) {
    Say(shownName, "input file is output file");
    return Outcome::kFileFailed;
  }
  if (fromStandardInput && !options.quiet) {
    if (const std::optional<std::string> keys = KeysEndingTerminalInput()) {
      SayReadingTerminal(*keys);
    }
  }
  // Decoding reads the input a second time: what cannot be read again, standard input
  // or a pipe, is kept in a temporary file first.
  Stream spool;
  if (options.decode && (fromStandardInput || std::fseek(in, 0, SEEK_CUR) != 0)) {
    const std::filesystem::path folder = TemporaryFolder();
    SpoolFailure failure;
    spool = Spool(in, folder, failure);
    if (!spool) {
      Say(shownName, failure.readFailed ? Reason(failure.error)
                                        : "cannot keep a copy in " + Escaped(folder.string()) +
                                              ": " + Reason(failure.error));
      return Outcome::kFileFailed;
    }
    in = spool.get();
  }
  // A file that changes between the two readings would be decoded as another text.
  FileStamp stamp;
  const bool stamped = options.decode && !spool && StampOf(in, stamp);
  const auto changed = [&] {
    FileStamp now;
    return stamped && (!StampOf(in, now) || now != stamp);
  };

  const GuessedFile guessed = GuessFileText(in, rules, options.crib);
  if (!guessed.read) {
    Say(shownName, Reason(guessed.readError));
    return Outcome::kFileFailed;
  }
  const std::vector<Candidate>& ranked = guessed.ranked;
  const std::optional<FirstHeader>& header = guessed.header;
  if (ranked.empty()) {
    Say(shownName, "no shift gives a text containing " + Quoted(*options.crib));
    return Outcome::kFileFailed;
  }
  if (header && !options.quiet) {
    SayKindOfFile(*header, guessed.sweep, shownName);
  }
  if (options.decode) {
    const Decoded decoded = changed() ? Decoded{Decoded::Status::kChanged}
                                      : WriteDecoded(in, header, ByteShiftOf(ranked.front().shift));
    if (decoded.status == Decoded::Status::kWritten && changed()) {
      Say(shownName, "changed while it was being decoded; what was written is not its text");
      return Outcome::kFileFailed;
    }
    switch (decoded.status) {
      case Decoded::Status::kWritten:
        return Outcome::kGuessed;
      case Decoded::Status::kWriteFailed:
        SayWriteFailed(decoded.error);
        return Outcome::kWriteFailed;
      case Decoded::Status::kReadFailed:
        Say(shownName, Reason(decoded.error));
        return Outcome::kFileFailed;
      case Decoded::Status::kChanged:
        Say(shownName, "changed while it was being read; nothing was written");
        return Outcome::kFileFailed;
    }
  }
  // The first failed write leaves errno saying why; the streams write no more after it.
  errno = 0;
  const std::size_t shown = std::min(ranked.size(), static_cast<std::size_t>(options.top));
  for (std::size_t i = 0; i < shown && std::cout; ++i) {
    const Candidate& candidate = ranked[i];
    std::cout << label
              << (guessed.sweep ? SweepLabel(candidate.shift) : ShiftToGive(candidate.shift))
              << '\t' << Percent(candidate.confidence) << '\t'
              << Preview(guessed.head, candidate.shift, *candidate.encoding,
                         LostUnder(candidate.shift, header), kPreviewCharacters)
              << '\t' << candidate.encoding->name << '\n';
  }
  if (!std::cout.flush()) {
    SayWriteFailed(errno);
    return Outcome::kWriteFailed;
  }
  return Outcome::kGuessed;
}

// Guesses each file in turn: one that fails is named, and the others still go on, but
// a failed write to standard output, or memory that runs out, ends the run.
int Run(const Options& options, TextRules rules) {
  const bool several = options.files.size() > 1;
  int status = kSucceeded;
  for (const std::string& name : options.files) {
    const std::string shownName = name == "-" ? "standard input" : Escaped(name);
    Outcome outcome = Outcome::kFileFailed;
    try {
      outcome = GuessFile(name, shownName, options, rules, several ? shownName + "\t" : "");
    } catch (const std::bad_alloc&) {
      Say(shownName, "not enough memory");
      return kFailed;
    }
    if (outcome == Outcome::kWriteFailed) {
      return kFailed;
    }
    if (outcome == Outcome::kFileFailed) {
      status = kFailed;
    }
  }
  return status;
}

// Prints the help or the version; a failed write is said on standard error.
int Print(std::string_view text) {
  errno = 0;
  if (!(std::cout << text << std::flush)) {
    SayWriteFailed(errno);
    return kFailed;
  }
  return kSucceeded;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    const std::vector<std::string_view> words(arguments.begin(), arguments.end());
    std::string problem;
    const std::optional<Options> options = ParseOptions(words, problem);
    if (!options) {
      SayBadCommandLine(problem);
      return kBadCommandLine;
    }
    switch (options->action) {
      case Options::Action::kHelp:
        return Print(kUsage);
      case Options::Action::kVersion:
        return Print(kVersion);
      case Options::Action::kGuess:
        break;
    }
    // A spool or a decoded text beyond the file-size limit is then a failed write, said
    // as on a full disk, instead of a silent end.
    ReportFileSizeLimitAsWriteErrors();
    return Run(*options, PlatformTextRules());
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": not enough memory\n";
    return kFailed;
  }
}
