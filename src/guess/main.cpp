// quillrot-guess: names the shifts under which a file, read as quillrot loads it,
// reads as written language, best first, each with a preview of the text it gives.
//
//   quillrot-guess [-n N] [-c TEXT] [-d] [-q] [FILE]...
#include <cerrno>
#include <cmath>
#include <cstdint>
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
#include "core/text_reader.h"
#include "guess/crib_search.h"
#include "guess/decode.h"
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
constexpr std::size_t kPreviewCharacters = 60;
// A character takes at most four bytes, so this much of the text's start holds every
// preview.
constexpr std::size_t kHeadBytes = 4 * kPreviewCharacters;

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

std::string Reason(int error) {
  return error != 0 ? std::generic_category().message(error) : "the system gave no reason";
}

// Says on standard error, as GNU tools do, what happened to the file shown as `file`,
// its name escaped or "standard input".
void Say(std::string_view file, std::string_view what) {
  std::cerr << kProgram << ": " << file << ": " << what << "\n";
}

// Says that a write to standard output failed, and why: `error` is its errno.
void SayWriteFailed(int error) { Say("standard output", Reason(error)); }

// The first bytes of `in`, up to kFileStartBytes, which tell a file quillrot wrote.
// Nothing when a read fails.
std::optional<std::string> ReadStart(std::FILE* in) {
  std::string start(kFileStartBytes, '\0');
  start.resize(std::fread(start.data(), 1, start.size(), in));
  if (std::ferror(in) != 0) {
    return std::nullopt;
  }
  return start;
}

// The bytes already read from the start of a file, then the rest of the file. An end
// met by the first read is the end: a terminal gives one for each Ctrl-D, and a read
// after it would wait for the user to type more.
class StartThenFile final : public ByteSource {
 public:
  StartThenFile(std::string_view start, std::FILE* in) : start_(start), in_(in), rest_(in) {}

  Read ReadInto(char* into, std::size_t size) override {
    const bool ended = std::feof(in_) != 0;
    if (start_.empty()) {
      return ended ? Read{0, Status::kEnded} : rest_.ReadInto(into, size);
    }
    const std::size_t bytes = start_.copy(into, size);
    start_.remove_prefix(bytes);
    return {bytes, ended && start_.empty() ? Status::kEnded : Status::kMore};
  }

 private:
  std::string_view start_;
  std::FILE* in_;
  FileSource rest_;
};

// Without a crib, no more than this is read of a text that does not settle the ranking:
// the pairs counted by then settle it as far as more of the same could, and an input
// without end, as /dev/zero, ends there.
constexpr std::uint64_t kMostRead = std::uint64_t{256} << 20;

// Feeds the text to `guess`, keeping its start in `head`, and the bytes before their
// line ends are taken out to `crib`, when there is one, so that the crib is found even
// where the shift turned one of its bytes into a line end. Without a crib, it needs no
// more once the text read settles the ranking, or once kMostRead bytes were read.
class GuessTaker final : public TextTaker {
 public:
  GuessTaker(ShiftGuess& guess, CribSearch* crib, std::string& head)
      : guess_(guess), crib_(crib), head_(head) {}

  char* RoomFor(std::size_t bytes) override {
    if (room_.size() < bytes) {
      room_.resize(bytes);
    }
    return room_.data();
  }

  void Take(std::string_view kept, std::string_view raw) override {
    read_ += raw.size();
    guess_.Add(kept);
    if (head_.size() < kHeadBytes) {
      head_ += kept.substr(0, kHeadBytes - head_.size());
    }
    if (crib_ != nullptr) {
      crib_->Add(raw);
    }
  }

  bool Satisfied() const override {
    return crib_ == nullptr && (read_ >= kMostRead || guess_.Settled());
  }

 private:
  ShiftGuess& guess_;
  CribSearch* crib_;
  std::string& head_;
  std::vector<char> room_;
  std::uint64_t read_ = 0;  // bytes of the input, line ends and all
};

// Reads `start` and then the rest of `in` as quillrot loads a file, into `taker`.
// Returns false when a read fails.
bool StreamText(std::string_view start, std::FILE* in, TextRules rules, GuessTaker& taker) {
  StartThenFile source(start, in);
  return ReadText(source, rules, taker).status == TextRead::Status::kRead;
}

// Hands each piece of the first section's text of a file quillrot wrote to `use`: the
// file's bytes from `afterHeader`, the start already read past its first header, to
// the end of that section. Returns false when a read fails.
template <typename Use>
bool ForEachPieceOfSection(std::string_view afterHeader, std::FILE* in, FirstSection& section,
                           Use use) {
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kTextBlock);
  FileSource source(in);
  bool ended = std::feof(in) != 0;
  std::string piece;
  std::string_view bytes = afterHeader;
  while (!section.ended()) {
    piece.clear();
    section.Add(bytes, piece);
    if (!use(piece)) {
      return true;
    }
    if (ended || section.ended()) {
      break;
    }
    const ByteSource::Read read = source.ReadInto(block.get(), kTextBlock);
    if (read.status == ByteSource::Status::kFailed) {
      return false;
    }
    ended = read.status == ByteSource::Status::kEnded;
    bytes = std::string_view(block.get(), read.bytes);
  }
  piece.clear();
  section.Finish(piece);
  use(piece);
  return true;
}

// Feeds the first section's text of a file quillrot wrote to `guess` and to `crib` as
// quillrot loaded it, the section's shift undone, so that the byte that loading took
// out under each shift is the LF, as the ranking takes it to be; keeps the section's
// own start in `head`. Gives whether the file is a sweep, or nothing when a read fails.
std::optional<bool> StreamSection(std::string_view afterHeader, std::FILE* in,
                                  const FirstHeader& header, ShiftGuess& guess, CribSearch* crib,
                                  std::string& head) {
  FirstSection section(header.crLf, header.mayBeSweep);
  GuessTaker taker(guess, crib, head);
  std::string loaded;
  const bool read = ForEachPieceOfSection(afterHeader, in, section, [&](std::string_view text) {
    loaded.assign(text);
    for (char& byte : loaded) {
      byte = ShiftedByte(byte, Undoing(header.shift));
    }
    taker.Take(loaded, loaded);
    return true;
  });
  if (!read) {
    return std::nullopt;
  }
  for (char& byte : head) {
    byte = ShiftedByte(byte, header.shift);
  }
  return section.sweep();
}

// How writing the decoded text went.
enum class Decoded { kWritten, kReadFailed, kWriteFailed, kChanged };

bool SameHeader(const std::optional<FirstHeader>& read, const FirstHeader& header) {
  return read && read->crLf == header.crLf && read->written == header.written &&
         read->textAt == header.textAt;
}

// Writes the text read again from `in`, under `shift`: every byte of the file, or of a
// file quillrot wrote, its first section's text. Gives kReadFailed with errno set when a
// read fails, kWriteFailed with `writeError` set to the errno of the write that failed,
// and kChanged, with nothing written, when the file no longer begins with the header
// read the first time.
Decoded WriteDecoded(std::FILE* in, const std::optional<FirstHeader>& header, int shift,
                     int& writeError) {
  DecodedOutput output(shift);
  bool writeFailed = false;
  const auto write = [&](std::string_view text) {
    std::string piece(text);
    writeFailed = writeFailed || !output.Write(piece);
    return !writeFailed;
  };
  if (std::fseek(in, 0, SEEK_SET) != 0) {
    return Decoded::kReadFailed;
  }
  if (header) {
    const std::optional<std::string> start = ReadStart(in);
    if (!start) {
      return Decoded::kReadFailed;
    }
    if (!SameHeader(ReadFirstHeader(*start), *header)) {
      return Decoded::kChanged;
    }
    FirstSection section(header->crLf, header->mayBeSweep);
    if (!ForEachPieceOfSection(std::string_view(*start).substr(header->textAt), in, section,
                               write)) {
      return Decoded::kReadFailed;
    }
  } else {
    // Blocks of this size stay in the processor's nearer caches between the read and
    // the write; decoding in blocks of a mebibyte took half as long again.
    FileSource source(in);
    std::string block;
    for (;;) {
      block.resize(kTextBlock);
      const ByteSource::Read read = source.ReadInto(block.data(), block.size());
      if (read.status == ByteSource::Status::kFailed) {
        return Decoded::kReadFailed;
      }
      block.resize(read.bytes);
      writeFailed = !output.Write(block);
      if (writeFailed || read.status == ByteSource::Status::kEnded) {
        break;
      }
    }
  }
  writeFailed = !output.Finish() || writeFailed;
  writeError = output.error();
  return writeFailed ? Decoded::kWriteFailed : Decoded::kWritten;
}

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
    bool readFailed = false;
    errno = 0;
    spool = Spool(in, folder, readFailed);
    if (!spool) {
      const int error = errno;
      Say(shownName,
          readFailed ? Reason(error)
                     : "cannot keep a copy in " + Escaped(folder.string()) + ": " + Reason(error));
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

  ShiftGuess guess;
  std::optional<CribSearch> crib;
  if (options.crib) {
    crib.emplace(*options.crib);
  }
  std::string head;
  errno = 0;
  const std::optional<std::string> start = ReadStart(in);
  std::optional<FirstHeader> header;
  bool sweep = false;
  bool read = start.has_value();
  if (read) {
    header = ReadFirstHeader(*start);
    if (header) {
      const std::optional<bool> isSweep =
          StreamSection(std::string_view(*start).substr(header->textAt), in, *header, guess,
                        crib ? &*crib : nullptr, head);
      read = isSweep.has_value();
      sweep = isSweep.value_or(false);
    } else {
      GuessTaker taker(guess, crib ? &*crib : nullptr, head);
      read = StreamText(*start, in, rules, taker);
    }
  }
  if (!read) {
    Say(shownName, Reason(errno));
    return Outcome::kFileFailed;
  }
  std::vector<Candidate> ranked = guess.Rank(crib ? &*crib : nullptr);
  if (header) {
    // Ranked as quillrot loaded it: each shift is made one of the section's text.
    for (Candidate& candidate : ranked) {
      candidate.shift = ShiftLabel(candidate.shift - static_cast<int>(header->shift));
    }
  }
  if (ranked.empty()) {
    Say(shownName, "no shift gives a text containing " + Quoted(*options.crib));
    return Outcome::kFileFailed;
  }
  if (header && !options.quiet) {
    SayKindOfFile(*header, sweep, shownName);
  }
  if (options.decode) {
    int writeError = 0;
    errno = 0;
    const Decoded decoded =
        changed() ? Decoded::kChanged : WriteDecoded(in, header, ranked.front().shift, writeError);
    if (decoded == Decoded::kWritten && changed()) {
      Say(shownName, "changed while it was being decoded; what was written is not its text");
      return Outcome::kFileFailed;
    }
    switch (decoded) {
      case Decoded::kWritten:
        return Outcome::kGuessed;
      case Decoded::kWriteFailed:
        SayWriteFailed(writeError);
        return Outcome::kWriteFailed;
      case Decoded::kReadFailed:
        Say(shownName, Reason(errno));
        return Outcome::kFileFailed;
      case Decoded::kChanged:
        Say(shownName, "changed while it was being read; nothing was written");
        return Outcome::kFileFailed;
    }
  }
  // The first failed write leaves errno saying why; the streams write no more after it.
  errno = 0;
  const std::size_t shown = std::min(ranked.size(), static_cast<std::size_t>(options.top));
  for (std::size_t i = 0; i < shown && std::cout; ++i) {
    const Candidate& candidate = ranked[i];
    std::cout << label << (sweep ? SweepLabel(candidate.shift) : ShiftToGive(candidate.shift))
              << '\t' << Percent(candidate.confidence) << '\t'
              << Preview(head, candidate.shift, *candidate.encoding,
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
