// quillrot-guess: names the shifts under which a file, read as quillrot loads it,
// reads as written language, best first, each with a preview of the text it gives.
//
//   quillrot-guess [--top N] [--crib TEXT] [FILE]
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
#include "guess/preview.h"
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
constexpr int kMostCandidates = 256;

constexpr char kUsage[] =
    "Usage: quillrot-guess [--top N] [--crib TEXT] [FILE]\n"
    "Names the shifts under which FILE, or standard input when FILE is - or absent,\n"
    "reads as written language, best first. Each line holds the shift to give\n"
    "quillrot, how likely the guess holds it to be the right one, and the start of\n"
    "the text under that shift, each separated by a tab.\n"
    "\n"
    "  --top N      print the N best shifts, from 1 to 256 (default 3)\n"
    "  --crib TEXT  only shifts under which the text contains TEXT\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit status: 0 when shifts were printed, 1 when the file cannot be read or no\n"
    "shift gives a text containing TEXT, 2 when the command line is wrong.\n";

struct Options {
  int top = 3;
  std::optional<std::string> crib;
  std::string file = "-";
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
      } else if ((name == "--help" || name == "--version") && !value) {
        options.help = options.help || name == "--help";
        options.version = options.version || name == "--version";
      } else {
        SayBadCommandLine("unknown option " + Quoted(word));
        return std::nullopt;
      }
    } else if (!optionsEnded && word == "--") {
      optionsEnded = true;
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

// Feeds the text to `guess`, keeping its start in `head`, and the bytes before their
// line ends are taken out to `crib`, when there is one, so that the crib is found even
// where the shift turned one of its bytes into a line end.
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

 private:
  ShiftGuess& guess_;
  CribSearch* crib_;
  std::string& head_;
  std::vector<char> room_;
};

std::string Percent(double confidence) {
  return std::to_string(static_cast<int>(std::lround(100 * confidence))) + "%";
}

int Run(const Options& options, TextRules rules) {
  const bool fromStandardInput = options.file == "-";
  const std::string shownName = fromStandardInput ? "standard input" : Escaped(options.file);
  // Read through C's streams, which tell a failed read from the end of the input
  // (an istream on standard input does not), and leave standard output to iostreams.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      fromStandardInput ? nullptr : OpenForReading(options.file), &std::fclose);
  if (fromStandardInput) {
    ReadStandardInputAsBytes();
  } else if (!file) {
    std::cerr << kProgram << ": cannot open " << shownName << ": " << Reason(errno) << "\n";
    return kFailed;
  }
  std::FILE* const in = fromStandardInput ? stdin : file.get();

  ShiftGuess guess;
  std::optional<CribSearch> crib;
  if (options.crib) {
    crib.emplace(*options.crib);
  }
  std::string head;
  FileSource source(in);
  GuessTaker taker(guess, crib ? &*crib : nullptr, head);
  errno = 0;
  if (ReadText(source, rules, taker).status == TextRead::Status::kCannotRead) {
    std::cerr << kProgram << ": cannot read " << shownName << ": " << Reason(errno) << "\n";
    return kFailed;
  }
  const std::vector<Candidate> ranked = guess.Rank(crib ? &*crib : nullptr);
  if (ranked.empty()) {
    std::cerr << kProgram << ": no shift gives a text containing " << Quoted(*options.crib) << "\n";
    return kFailed;
  }
  const std::size_t shown = std::min(ranked.size(), static_cast<std::size_t>(options.top));
  for (std::size_t i = 0; i < shown; ++i) {
    const Candidate& candidate = ranked[i];
    std::cout << candidate.shift << '\t' << Percent(candidate.confidence) << '\t'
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
