// quillrot-guess: names the shifts under which a file, read as quillrot loads it,
// reads as written language, best first, each with a preview of the text it gives.
//
//   quillrot-guess [--top N] [--crib TEXT] [--decode] [FILE]
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/text_reader.h"
#include "guess/decode.h"
#include "guess/preview.h"
#include "guess/quillrot_file.h"
#include "guess/ranking.h"
#include "platform/arguments.h"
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
constexpr std::size_t kReadBlock = std::size_t{1} << 16;
// Decoding reads and writes larger blocks, which cost fewer system calls.
constexpr std::size_t kDecodeBlock = std::size_t{1} << 20;
constexpr int kMostCandidates = 256;

constexpr char kUsage[] =
    "Usage: quillrot-guess [--top N] [--crib TEXT] [--decode] [FILE]\n"
    "Names the shifts under which FILE, or standard input when FILE is - or absent,\n"
    "reads as written language, best first. Each line holds the shift to give\n"
    "quillrot to get the text back (256 for a text already plain), how likely the\n"
    "guess holds it to be the right one, and the start of the text under that\n"
    "shift, each separated by a tab. Of a sweep that quillrot wrote, the first\n"
    "field names the section that reads plainly (-128 to 127); of a file quillrot\n"
    "wrote, only its sections' text is read, and standard error says which kind.\n"
    "\n"
    "  --top N      print the N best shifts, from 1 to 256 (default 3)\n"
    "  --crib TEXT  only shifts under which the text contains TEXT\n"
    "  -d, --decode write the text under the best shift instead\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit status: 0 when shifts were printed, 1 when the file cannot be read or no\n"
    "shift gives a text containing TEXT, 2 when the command line is wrong.\n";

struct Options {
  int top = 3;
  std::optional<std::string> crib;
  std::string file = "-";
  bool decode = false;
  bool help = false;
  bool version = false;
};

// Command-line words go into messages shortened and escaped: they may be long, and
// they may hold anything.
std::string Quoted(std::string_view word) {
  std::string shown = Preview(word, 0, kPreviewCharacters);
  if (Escaped(word).size() > shown.size()) {
    shown += "...";
  }
  return "'" + shown + "'";
}

void SayBadCommandLine(std::string_view problem) {
  std::cerr << kProgram << ": " << problem << "\nTry 'quillrot-guess --help'.\n";
}

std::optional<int> ParseTop(std::string_view value) {
  int top = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), top);
  if (error != std::errc() || end != value.data() + value.size() || top < 1 ||
      top > kMostCandidates) {
    return std::nullopt;
  }
  return top;
}

// Reports what is wrong on standard error and gives nothing when the command line
// cannot be followed.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& words) {
  Options options;
  bool gotFile = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (!optionsEnded && word.starts_with("--") && word.size() > 2) {
      std::string_view name = word;
      std::optional<std::string_view> value;
      if (const std::size_t equals = word.find('='); equals != std::string_view::npos) {
        name = word.substr(0, equals);
        value = word.substr(equals + 1);
      }
      const bool takesValue = name == "--top" || name == "--crib";
      if (takesValue && !value) {
        if (i + 1 == words.size()) {
          SayBadCommandLine("option " + Quoted(name) + " needs a value");
          return std::nullopt;
        }
        value = words[++i];
      }
      if (name == "--top") {
        const std::optional<int> top = ParseTop(*value);
        if (!top) {
          SayBadCommandLine("--top takes a whole number from 1 to 256, not " + Quoted(*value));
          return std::nullopt;
        }
        options.top = *top;
      } else if (name == "--crib") {
        options.crib = *value;
      } else if (name == "--decode" && !value) {
        options.decode = true;
      } else if ((name == "--help" || name == "--version") && !value) {
        options.help = options.help || name == "--help";
        options.version = options.version || name == "--version";
      } else {
        SayBadCommandLine("unknown option " + Quoted(word));
        return std::nullopt;
      }
    } else if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word == "-d") {
      options.decode = true;
    } else if (!optionsEnded && word.size() > 1 && word.starts_with('-')) {
      SayBadCommandLine("unknown option " + Quoted(word));
      return std::nullopt;
    } else if (gotFile) {
      SayBadCommandLine("only one file at a time, not also " + Quoted(word));
      return std::nullopt;
    } else {
      options.file = word;
      gotFile = true;
    }
  }
  return options;
}

std::string Reason(int error) {
  return error != 0 ? std::generic_category().message(error) : "the system gave no reason";
}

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

// The bytes already read from the start of a file, then the rest of the file.
class StartThenFile final : public ByteSource {
 public:
  StartThenFile(std::string_view start, std::FILE* in) : start_(start), rest_(in) {}

  Read ReadInto(char* into, std::size_t size) override {
    if (start_.empty()) {
      return rest_.ReadInto(into, size);
    }
    const std::size_t bytes = start_.copy(into, size);
    start_.remove_prefix(bytes);
    return {bytes, Status::kMore};
  }

 private:
  std::string_view start_;
  FileSource rest_;
};

// Feeds the text to `guess`, keeping its start in `head`, and the bytes before their
// line ends are taken out to `crib`, when there is one, so that the crib is found even
// where the shift turned one of its bytes into a line end. Without a crib, it needs no
// more once the text read settles the ranking.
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
    guess_.Add(kept);
    if (head_.size() < kHeadBytes) {
      head_ += kept.substr(0, kHeadBytes - head_.size());
    }
    if (crib_ != nullptr) {
      crib_->Add(raw);
    }
  }

  bool Satisfied() const override { return crib_ == nullptr && guess_.Settled(); }

 private:
  ShiftGuess& guess_;
  CribSearch* crib_;
  std::string& head_;
  std::vector<char> room_;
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
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kReadBlock);
  std::string piece;
  std::string_view bytes = afterHeader;
  while (!section.ended()) {
    piece.clear();
    section.Add(bytes, piece);
    if (!use(piece)) {
      return true;
    }
    if (std::feof(in) != 0 || section.ended()) {
      break;
    }
    const std::size_t got = std::fread(block.get(), 1, kReadBlock, in);
    if (std::ferror(in) != 0) {
      return false;
    }
    bytes = std::string_view(block.get(), got);
  }
  piece.clear();
  section.Finish(piece);
  use(piece);
  return true;
}

// Feeds the first section's text of a file quillrot wrote to `guess` and to `crib`
// as it is, since it is the text as quillrot loaded it, keeping its start in `head`.
// Gives whether the file is a sweep, or nothing when a read fails.
std::optional<bool> StreamSection(std::string_view afterHeader, std::FILE* in,
                                  const FirstHeader& header, ShiftGuess& guess, CribSearch* crib,
                                  std::string& head) {
  FirstSection section(header.crLf, header.shift == -128);
  const bool read = ForEachPieceOfSection(afterHeader, in, section, [&](std::string_view text) {
    guess.Add(text);
    if (crib != nullptr) {
      crib->Add(text);
    }
    if (head.size() < kHeadBytes) {
      head += text.substr(0, kHeadBytes - head.size());
    }
    return true;
  });
  if (!read) {
    return std::nullopt;
  }
  return section.sweep();
}

// Writes the text read again from `in`, under `shift`: every byte of the file, or of a
// file quillrot wrote, its first section's text. Returns false when a read or a write
// fails, with errno set for a read.
bool WriteDecoded(std::FILE* in, const std::optional<FirstHeader>& header, int shift,
                  bool& writeFailed) {
  DecodedOutput output(shift);
  writeFailed = false;
  const auto write = [&](std::string_view text) {
    std::string piece(text);
    writeFailed = writeFailed || !output.Write(piece);
    return !writeFailed;
  };
  if (std::fseek(in, 0, SEEK_SET) != 0) {
    return false;
  }
  if (header) {
    const std::optional<std::string> start = ReadStart(in);
    if (!start) {
      return false;
    }
    FirstSection section(header->crLf, header->shift == -128);
    if (!ForEachPieceOfSection(std::string_view(*start).substr(header->textAt), in, section,
                               write)) {
      return false;
    }
  } else {
    std::string block(kDecodeBlock, '\0');
    for (;;) {
      block.resize(kDecodeBlock);
      block.resize(std::fread(block.data(), 1, block.size(), in));
      if (std::ferror(in) != 0) {
        return false;
      }
      writeFailed = !output.Write(block);
      if (writeFailed || block.size() < kDecodeBlock) {
        break;
      }
    }
  }
  writeFailed = !output.Finish() || writeFailed;
  return !writeFailed;
}

std::string Percent(double confidence) {
  return std::to_string(static_cast<int>(std::lround(100 * confidence))) + "%";
}

// What standard error says of a file quillrot wrote, so that the first column is read
// as meant.
void SayKindOfFile(const FirstHeader& header, bool sweep) {
  if (sweep) {
    std::cerr << kProgram
              << ": a sweep written by quillrot: the first field names its section that reads "
                 "plainly\n";
  } else {
    std::cerr << kProgram << ": one section written by quillrot with shift " << header.shift
              << ": the first field is the shift that gives its text back\n";
  }
}

int Run(const Options& options, TextRules rules) {
  const bool fromStandardInput = options.file == "-";
  const std::string shownName = fromStandardInput ? "standard input" : Escaped(options.file);
  // Read through C's streams, which tell a failed read from the end of the input
  // (an istream on standard input does not); the candidates go out through iostreams.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      fromStandardInput ? nullptr : OpenForReading(options.file), &std::fclose);
  if (fromStandardInput) {
    ReadStandardInputAsBytes();
    if (options.decode) {
      // Decoding reads the input a second time.
      bool readFailed = false;
      errno = 0;
      file.reset(SpoolStandardInput(readFailed));
      if (!file) {
        std::cerr << kProgram << ": cannot " << (readFailed ? "read" : "keep") << " " << shownName
                  << ": " << Reason(errno) << "\n";
        return kFailed;
      }
    }
  } else if (!file) {
    std::cerr << kProgram << ": cannot open " << shownName << ": " << Reason(errno) << "\n";
    return kFailed;
  }
  std::FILE* const in = file ? file.get() : stdin;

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
    std::cerr << kProgram << ": cannot read " << shownName << ": " << Reason(errno) << "\n";
    return kFailed;
  }
  const std::vector<Candidate> ranked = guess.Rank(crib ? &*crib : nullptr);
  if (ranked.empty()) {
    std::cerr << kProgram << ": no shift gives a text containing " << Quoted(*options.crib) << "\n";
    return kFailed;
  }
  if (header) {
    SayKindOfFile(*header, sweep);
  }
  if (options.decode) {
    bool writeFailed = false;
    errno = 0;
    if (!WriteDecoded(in, header, ranked.front().shift, writeFailed)) {
      if (writeFailed) {
        std::cerr << kProgram << ": cannot write to standard output\n";
      } else {
        std::cerr << kProgram << ": cannot read " << shownName << ": " << Reason(errno) << "\n";
      }
      return kFailed;
    }
    return kSucceeded;
  }
  const std::size_t shown = std::min(ranked.size(), static_cast<std::size_t>(options.top));
  for (std::size_t i = 0; i < shown; ++i) {
    const Candidate& candidate = ranked[i];
    std::cout << (sweep ? SweepLabel(candidate.shift) : ShiftToGive(candidate.shift)) << '\t'
              << Percent(candidate.confidence) << '\t'
              << Preview(head, candidate.shift, kPreviewCharacters) << '\n';
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kProgram << ": cannot write to standard output\n";
    return kFailed;
  }
  return kSucceeded;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  const std::vector<std::string_view> words(arguments.begin(), arguments.end());
  const std::optional<Options> options = ParseOptions(words);
  if (!options) {
    return kBadCommandLine;
  }
  if (options->help) {
    std::cout << kUsage << std::flush;
    return std::cout ? kSucceeded : kFailed;
  }
  if (options->version) {
    std::cout << kProgram << " " << QUILLROT_VERSION << "\n" << std::flush;
    return std::cout ? kSucceeded : kFailed;
  }
  try {
    return Run(*options, PlatformTextRules());
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": not enough memory\n";
    return kFailed;
  }
}
