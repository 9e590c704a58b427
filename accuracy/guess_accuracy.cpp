// Measures how often quillrot-guess names the right shift: on random stretches of the
// held-out samples, each shifted by a random amount from 1 to 255 and read back as
// quillrot loads a file, per sample and length, with and without a crib taken from the
// stretch. The samples were kept out of the tables the guess scores by.
//
//   guess_accuracy MANIFEST [--trials N] [--jobs N] [--programs DIR] [--only TEXT] [--check]
//
// The manifest names one sample a line, its fields split by tabs:
//
//   FILE  LANGUAGE  ENCODING  KIND
//
// FILE is named from the manifest's folder and holds lines of text in ENCODING, named
// as the guess prints it ("UTF-8", "KOI8-R"). KIND is what the text is: `alphabetic`
// (Latin, Cyrillic or Greek script), `cjk` (Chinese, Japanese, Korean), `script` (any
// other script, measured without a target), `code` (source code and structured text)
// or `capitals` (prose in capital letters alone); or text no language model reads:
// `base64`, `hex` (hex digits), `digits` (dates and digits), `rules` (runs of one
// character), whose bytes cannot tell the shift, `unmodelled` (a script without a
// model), and `binary`, a program, whose FILE is named from the folder --programs DIR
// names (the build's) and which is measured unshifted. Blank lines and lines that
// begin with # are skipped.
//
// Prints a table with a row per sample and length, then how often the first candidates
// printed in each band of figures were right, the targets over many samples at once,
// and a line of the goals not yet met.
// Exits 0 whatever it measured; with --check, 1 when a goal is not met. --only TEXT
// judges only the rows whose names (a sample's "FILE LENGTH B", a band's "calibration
// printed LOW-HIGH%", a target's "sure wrong: modelled text") hold TEXT: the others' goals not met
// are listed apart and do not count. It exits 1 too when it cannot run: a bad command line, a
// manifest or sample that cannot be read, or --only naming no row.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/byte_shift.h"
#include "core/text_reader.h"
#include "core/text_store.h"
#include "guess/calibration.h"
#include "guess/crib_search.h"
#include "guess/encodings.h"
#include "guess/ranking.h"
#include "platform/text_files.h"
#include "targets.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLengths[] = {8, 16, 32, 64};
constexpr int kDefaultTrials = 600;
constexpr std::uint32_t kSeed = 20261222;
constexpr int kCribBytes = 4;
// A crib settles the shift unless it occurs under several: "defg" in "abcdefgh" is
// also "abcd" shifted by 3.
constexpr double kCribTarget = 0.999;
// The figure, as printed, from which a first candidate reads as sure: a text in
// capitals alone also reads in small letters, and must never be that sure of the
// wrong one.
constexpr long kSurePercent = 90;
constexpr std::size_t kShortestSample = 256;
// Draws of a stretch that holds no text before the sample is taken for one with none.
constexpr int kMostDraws = 10000;
// The machine is shared: more threads than this would crowd out the others on it.
constexpr unsigned kMostJobs = 8;
// What the run ends with when it cannot measure, as when a goal is not met under --check.
constexpr int kFailed = 1;

enum class Kind {
  kAlphabetic,
  kCjk,
  kScript,
  kCode,
  kCapitals,
  kBase64,
  kHex,
  kDigits,
  kRules,
  kUnmodelled,
  kBinary
};

struct Sample {
  std::string file;  // as the manifest names it
  std::string language;
  const Encoding* encoding;
  Kind kind;
  std::string text;
};

std::optional<Kind> KindNamed(std::string_view name) {
  constexpr std::pair<std::string_view, Kind> kKinds[] = {{"alphabetic", Kind::kAlphabetic},
                                                          {"cjk", Kind::kCjk},
                                                          {"script", Kind::kScript},
                                                          {"code", Kind::kCode},
                                                          {"capitals", Kind::kCapitals},
                                                          {"base64", Kind::kBase64},
                                                          {"hex", Kind::kHex},
                                                          {"digits", Kind::kDigits},
                                                          {"rules", Kind::kRules},
                                                          {"unmodelled", Kind::kUnmodelled},
                                                          {"binary", Kind::kBinary}};
  for (const auto& [kindName, kind] : kKinds) {
    if (name == kindName) {
      return kind;
    }
  }
  return std::nullopt;
}

// What a sample is weighed as in the targets judged over many samples at once: text
// the language models read, text whose bytes cannot tell its shift, text in a script
// without a model, or a program.
enum class Weighed { kModelled, kShiftUntold, kUnmodelled, kProgram };

Weighed WeighedAs(Kind kind) {
  switch (kind) {
    case Kind::kBase64:
    case Kind::kHex:
    case Kind::kDigits:
    case Kind::kRules:
      return Weighed::kShiftUntold;
    case Kind::kUnmodelled:
      return Weighed::kUnmodelled;
    case Kind::kBinary:
      return Weighed::kProgram;
    case Kind::kAlphabetic:
    case Kind::kCjk:
    case Kind::kScript:
    case Kind::kCode:
    case Kind::kCapitals:
      break;
  }
  return Weighed::kModelled;
}

// The guess's own encoding of that printed name, or nullptr when it reads none such.
std::vector<std::string> SplitAtTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) {
    fields.push_back(field);
  }
  return fields;
}

std::optional<std::string> Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The samples the manifest names, each read whole: a program's from `programs` where
// that is given, the others' from the manifest's folder. Says on standard error what
// is wrong, and returns nothing, when a line of it or a sample cannot be read.
std::optional<std::vector<Sample>> ReadManifest(const fs::path& manifest,
                                                const fs::path& programs) {
  std::ifstream in(manifest);
  if (!in) {
    std::cerr << "cannot read " << manifest << "\n";
    return std::nullopt;
  }
  std::vector<Sample> samples;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::string where = manifest.string() + ":" + std::to_string(number) + ": ";
    const std::vector<std::string> fields = SplitAtTabs(line);
    if (fields.size() != 4) {
      std::cerr << where << "not FILE, LANGUAGE, ENCODING and KIND split by tabs\n";
      return std::nullopt;
    }
    const Encoding* const encoding = EncodingNamed(fields[2]);
    if (encoding == nullptr) {
      std::cerr << where << "the guess reads no encoding named " << fields[2] << "\n";
      return std::nullopt;
    }
    const std::optional<Kind> kind = KindNamed(fields[3]);
    if (!kind) {
      std::cerr << where << "no kind of text named " << fields[3] << "\n";
      return std::nullopt;
    }
    const bool program = *kind == Kind::kBinary && !programs.empty();
    const fs::path path = (program ? programs : manifest.parent_path()) / fields[0];
    std::optional<std::string> text = Slurp(path);
    if (!text) {
      std::cerr << where << "cannot read " << path
                << (*kind == Kind::kBinary
                        ? " (a program: built, and its folder given by --programs?)"
                        : "")
                << "\n";
      return std::nullopt;
    }
    if (text->size() < kShortestSample) {
      std::cerr << where << path << " is shorter than " << kShortestSample << " bytes\n";
      return std::nullopt;
    }
    samples.push_back({fields[0], fields[1], encoding, *kind, std::move(*text)});
  }
  if (samples.empty()) {
    std::cerr << manifest << " names no samples\n";
    return std::nullopt;
  }
  return samples;
}

// The shares of stretches of 8, 16 and 32 bytes whose first candidate must be right; a
// share set for a length holds for longer stretches too. 0 where none is set.
using Targets = std::array<double, 3>;

// What the guess reached in UTF-8 before it read other encodings: it must not fall
// below it in these languages.
struct EarlierFigures {
  std::string_view language;
  Targets right;
};
constexpr EarlierFigures kEarlierFigures[] = {
    {"en", {0.990, 0.993, 1.000}}, {"de", {0.967, 0.980, 1.000}}, {"fr", {0.997, 1.000, 1.000}},
    {"es", {0.950, 0.990, 1.000}}, {"ru", {0.990, 0.990, 0.990}}, {"uk", {0.990, 0.990, 0.990}}};

bool IsUtf16(const Encoding& encoding) {
  return encoding.kind == EncodingKind::kUtf16Le || encoding.kind == EncodingKind::kUtf16Be;
}

Targets KindTargets(const Sample& sample) {
  switch (sample.kind) {
    case Kind::kAlphabetic:
      if (sample.encoding->kind == EncodingKind::kUtf8) {
        return {0.95, 0.99, 0.999};
      }
      if (IsUtf16(*sample.encoding)) {
        return {0, 0, 0.99};
      }
      return {0, 0.99, 0.999};
    case Kind::kCjk:
      return {0, 0.95, 0.99};
    case Kind::kCode:
      return {0, 0, 0.99};
    case Kind::kScript:
    case Kind::kCapitals:
    case Kind::kBase64:
    case Kind::kHex:
    case Kind::kDigits:
    case Kind::kRules:
    case Kind::kUnmodelled:
    case Kind::kBinary:
      break;
  }
  return {};
}

double Target(const Sample& sample, int length) {
  const std::size_t index = length <= 8 ? 0 : length <= 16 ? 1 : 2;
  double target = KindTargets(sample)[index];
  if (sample.kind == Kind::kAlphabetic && sample.encoding->kind == EncodingKind::kUtf8) {
    for (const EarlierFigures& earlier : kEarlierFigures) {
      if (earlier.language == sample.language) {
        target = std::max(target, earlier.right[index]);
      }
    }
  }
  return target;
}

// The code units a text is made of: two bytes in UTF-16, one in the rest.
std::size_t UnitBytes(const Encoding& encoding) { return IsUtf16(encoding) ? 2 : 1; }

unsigned UnitAt(const Encoding& encoding, std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned>(text[i]) & 0xffU; };
  switch (encoding.kind) {
    case EncodingKind::kUtf16Le:
      return byte(at) | byte(at + 1) << 8;
    case EncodingKind::kUtf16Be:
      return byte(at) << 8 | byte(at + 1);
    case EncodingKind::kUtf8:
    case EncodingKind::kSingleByte:
      break;
  }
  return byte(at);
}

bool IsLowSurrogate(unsigned unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

// True when a character begins at `at`: not on a UTF-8 continuation byte, nor in the
// middle of a UTF-16 code unit or on the second half of a surrogate pair.
bool StartsCharacter(const Encoding& encoding, std::string_view text, std::size_t at) {
  switch (encoding.kind) {
    case EncodingKind::kUtf8:
      return (UnitAt(encoding, text, at) & 0xc0) != 0x80;
    case EncodingKind::kUtf16Le:
    case EncodingKind::kUtf16Be:
      return at % 2 == 0 && !IsLowSurrogate(UnitAt(encoding, text, at));
    case EncodingKind::kSingleByte:
      break;
  }
  return true;
}

bool IsWhiteSpace(unsigned unit) {
  return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r' || unit == '\v' ||
         unit == '\f';
}

// A stretch of one code unit over and over holds no text: every shift gives one unit
// over and over, and no shift reads better than the rest. Nor does one of white space
// alone, which every shift that keeps it white space gives back as well.
bool HoldsText(const Encoding& encoding, std::string_view stretch) {
  const std::size_t step = UnitBytes(encoding);
  const unsigned first = UnitAt(encoding, stretch, 0);
  bool repeated = true;
  bool blank = true;
  for (std::size_t at = 0; at + step <= stretch.size(); at += step) {
    const unsigned unit = UnitAt(encoding, stretch, at);
    repeated = repeated && unit == first;
    blank = blank && IsWhiteSpace(unit);
  }
  return !repeated && !blank;
}

// A stretch of `length` bytes that begins with a whole character and holds text;
// nothing when kMostDraws draws found none.
std::optional<std::string> Stretch(const Sample& sample, int length, std::mt19937_64& random) {
  const std::string_view text = sample.text;
  const auto size = static_cast<std::size_t>(length);
  for (int draw = 0; draw < kMostDraws; ++draw) {
    const std::size_t start = random() % (text.size() - size + 1);
    const std::string_view stretch = text.substr(start, size);
    if (StartsCharacter(*sample.encoding, text, start) && HoldsText(*sample.encoding, stretch)) {
      return std::string(stretch);
    }
  }
  return std::nullopt;
}

std::string Shifted(std::string_view text, int shift) {
  std::string shifted(text.size(), '\0');
  ShiftBytes(text, ByteShiftOf(shift), shifted.data());
  return shifted;
}

// The text as quillrot loads the shifted file, read by the loop both programs read
// with: line ends that the shift made are gone.
std::string Loaded(std::string_view file) {
  MemorySource source(file);
  TextStore store;
  LoadingTaker taker(store);
  ReadText(source, PlatformTextRules(), taker);
  return std::string(store.view());
}

// The bands of figures first candidates are printed with, in percent: each from its
// low up to the next one's, the last including 100.
constexpr int kBandLows[] = {0, 50, 90, 99};
constexpr std::size_t kBandCount = std::size(kBandLows);

struct Band {
  int count = 0;
  int right = 0;
  double printed = 0;  // the sum of their printed figures, in percent
};
using Calibration = std::array<Band, kBandCount>;

void Calibrate(Calibration& calibration, long printed, bool right) {
  std::size_t band = kBandCount - 1;
  while (band > 0 && printed < kBandLows[band]) {
    --band;
  }
  ++calibration[band].count;
  calibration[band].right += right ? 1 : 0;
  calibration[band].printed += static_cast<double>(printed);
}

void AddTo(Calibration& total, const Calibration& part) {
  for (std::size_t band = 0; band < kBandCount; ++band) {
    total[band].count += part[band].count;
    total[band].right += part[band].right;
    total[band].printed += part[band].printed;
  }
}

// Counts over the stretches of one length of one sample.
struct Row {
  int length = 0;
  int right = 0;
  int rightWithCrib = 0;
  int encodingNamed = 0;  // first candidates naming the sample's encoding
  int sureWrong = 0;      // wrong first candidates printed at kSurePercent or more
  int wrongAbove = 0;     // of a program, wrong first candidates printed above kProgramPercent
  int stretches = 0;
  double confidence = 0;  // the sum of the first candidates' figures
};

// A first candidate's figure as the models gave it, the length of its stretch as
// loaded, and whether it was right.
struct Figure {
  double modelled;
  std::size_t length;
  bool right;
};

struct Measured {
  std::vector<Row> rows;
  std::vector<Figure> figures;  // of the first candidates, capitals left out
  Calibration calibration{};    // of the first candidates, capitals left out
  bool drawn = true;            // false when a stretch holding text could not be drawn
};

// Each sample draws from a generator of its own, seeded by its file's name, so that its
// figures do not depend on the other samples or on the order they are measured in.
std::mt19937_64 GeneratorFor(const Sample& sample) {
  std::vector<std::uint32_t> seeds = {kSeed};
  for (const char byte : sample.file) {
    seeds.push_back(static_cast<unsigned char>(byte));
  }
  std::seed_seq seed(seeds.begin(), seeds.end());
  return std::mt19937_64(seed);
}

// The stretches of each length drawn of a sample: more of the kinds that the targets
// over them need 20,000 stretches of, from a handful of samples.
constexpr int kUnmodelledTrialsFactor = 3;

int StretchesPerLength(const Sample& sample, int trials) {
  return WeighedAs(sample.kind) == Weighed::kModelled ? trials : kUnmodelledTrialsFactor * trials;
}

// A program is measured as it lies, unshifted and as quillrot loads it, on stretches of
// kProgramBytes wherever they begin, as many as a text's four lengths draw together.
// A first candidate other than shift 256 printed above kProgramPercent misreads it.
constexpr int kProgramBytes = 256;
constexpr long kProgramPercent = 50;

Measured MeasureProgram(const Sample& sample, int trials, ShiftGuess::Figures figures) {
  std::mt19937_64 random = GeneratorFor(sample);
  Measured measured;
  Row row;
  row.length = kProgramBytes;
  const int answer = ShiftLabel(0);
  const auto stretches = static_cast<int>(std::size(kLengths)) * trials;
  for (; row.stretches < stretches; ++row.stretches) {
    const std::size_t start = random() % (sample.text.size() - kProgramBytes + 1);
    ShiftGuess guess;
    guess.Add(Loaded(std::string_view(sample.text).substr(start, kProgramBytes)));
    const Candidate first = guess.Rank(nullptr, figures).front();
    const bool right = first.shift == answer;
    const long printed = std::lround(100 * first.confidence);
    row.right += right ? 1 : 0;
    row.wrongAbove += !right && printed > kProgramPercent ? 1 : 0;
    row.sureWrong += !right && printed >= kSurePercent ? 1 : 0;
    row.encodingNamed += std::string_view(first.encoding->name) == sample.encoding->name ? 1 : 0;
    row.confidence += first.confidence;
  }
  measured.rows.push_back(row);
  return measured;
}

Measured Measure(const Sample& sample, int trials, ShiftGuess::Figures figures) {
  if (sample.kind == Kind::kBinary) {
    return MeasureProgram(sample, trials, figures);
  }
  std::mt19937_64 random = GeneratorFor(sample);
  Measured measured;
  for (const int length : kLengths) {
    Row row;
    row.length = length;
    for (; row.stretches < StretchesPerLength(sample, trials); ++row.stretches) {
      const std::optional<std::string> stretch = Stretch(sample, length, random);
      if (!stretch) {
        measured.drawn = false;
        return measured;
      }
      const int shift = 1 + static_cast<int>(random() % 255);
      const std::string shiftedFile = Shifted(*stretch, shift);
      const int answer = ShiftLabel(-shift);

      ShiftGuess guess;
      const std::string loaded = Loaded(shiftedFile);
      guess.Add(loaded);
      const Candidate first = guess.Rank(nullptr, figures).front();
      const bool right = first.shift == answer;
      const long printed = std::lround(100 * first.confidence);
      row.right += right ? 1 : 0;
      row.encodingNamed += std::string_view(first.encoding->name) == sample.encoding->name ? 1 : 0;
      row.confidence += first.confidence;
      row.sureWrong += !right && printed >= kSurePercent ? 1 : 0;
      if (sample.kind != Kind::kCapitals && !KeepsToFewBytes(loaded)) {
        // A stretch of spaces or zeros holds no text to be right about; its figure is
        // the models' own, and the calibration is neither fitted to it nor held to it.
        Calibrate(measured.calibration, printed, right);
        measured.figures.push_back({first.confidence, loaded.size(), right});
      }

      const std::size_t at = random() % (stretch->size() - kCribBytes + 1);
      CribSearch crib(std::string_view(*stretch).substr(at, kCribBytes));
      crib.Add(shiftedFile);
      const std::vector<Candidate> withCrib = guess.Rank(&crib);
      row.rightWithCrib += !withCrib.empty() && withCrib.front().shift == answer ? 1 : 0;
    }
    measured.rows.push_back(row);
  }
  return measured;
}

// Measures the samples on up to `jobs` threads at once; the guesses share nothing.
std::vector<Measured> MeasureAll(const std::vector<Sample>& samples, int trials, unsigned jobs,
                                 ShiftGuess::Figures figures) {
  std::vector<Measured> measured(samples.size());
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t i = next++; i < samples.size(); i = next++) {
      measured[i] = Measure(samples[i], trials, figures);
    }
  };
  {
    std::vector<std::jthread> threads;
    for (unsigned job = 0; job < std::min<std::size_t>(jobs, samples.size()); ++job) {
      threads.emplace_back(work);
    }
  }
  return measured;
}

std::string Fixed(double value, int decimals) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

// A goal not yet met: the name of its row, and how far it is.
struct Miss {
  std::string row;
  std::string what;
};

// Prints the table of rows, adding to `misses` those that fall short, and to `names`
// the name of every row.
void PrintRows(const std::vector<Sample>& samples, const std::vector<Measured>& measured,
               int trials, std::vector<Miss>& misses, std::vector<std::string>& names) {
  int width = static_cast<int>(std::string_view("sample").size());
  for (const Sample& sample : samples) {
    width = std::max(width, static_cast<int>(sample.file.size()));
  }
  const std::string rule(static_cast<std::size_t>(width), '-');
  std::printf(
      "| %-*s | encoding     | bytes | right  | target     | with crib | encoding named | "
      "confidence |         |\n",
      width, "sample");
  std::printf(
      "|-%s-|--------------|-------|--------|------------|-----------|----------------|"
      "------------|---------|\n",
      rule.c_str());
  bool capitals = false;
  int sureWrong = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    for (const Row& row : measured[i].rows) {
      const std::string name = sample.file + " " + std::to_string(row.length) + " B";
      names.push_back(name);
      const double right = static_cast<double>(row.right) / row.stretches;
      const double rightWithCrib = static_cast<double>(row.rightWithCrib) / row.stretches;
      // A program is read without a crib.
      const bool program = sample.kind == Kind::kBinary;
      const double target = Target(sample, row.length);
      std::string shownTarget = target > 0 ? Fixed(target, 3) : "-";
      bool met = true;
      if (target > 0 && right < target) {
        met = false;
        misses.push_back({name, "right " + Fixed(right, 4) + " < " + shownTarget});
      }
      if (!program && rightWithCrib < kCribTarget) {
        met = false;
        misses.push_back(
            {name, "with crib " + Fixed(rightWithCrib, 4) + " < " + Fixed(kCribTarget, 3)});
      }
      if (sample.kind == Kind::kCapitals) {
        capitals = true;
        sureWrong += row.sureWrong;
        shownTarget = "none >=90%";
        if (row.sureWrong > 0) {
          met = false;
          misses.push_back({name, std::to_string(row.sureWrong) + " wrong at 90% or more"});
        }
      }
      std::printf("| %-*s | %-12s | %5d | %6.4f | %10s | %9s | %14.4f | %10.4f | %-7s |\n", width,
                  sample.file.c_str(), sample.encoding->name, row.length, right,
                  shownTarget.c_str(), program ? "-" : Fixed(rightWithCrib, 4).c_str(),
                  static_cast<double>(row.encodingNamed) / row.stretches,
                  row.confidence / row.stretches, met ? "met" : "not met");
    }
  }
  std::printf(
      "\n%d stretches per row, %d of text no language model reads, %d unshifted of a "
      "program. Encoding named: the share of first candidates naming the sample's encoding; "
      "confidence: their mean figure.\n",
      trials, kUnmodelledTrialsFactor * trials, static_cast<int>(std::size(kLengths)) * trials);
  if (capitals) {
    std::printf("Capitals are held to no wrong first candidate printed at 90%% or more: %d such.\n",
                sureWrong);
  }
}

// The groups of samples whose first candidates are calibrated apart.
constexpr const char* kGroupNames[] = {
    "alphabetic UTF-8", "8-bit",        "UTF-16",    "cjk", "code",
    "other scripts",    "shift untold", "unmodelled"};
constexpr std::size_t kGroupCount = std::size(kGroupNames);

// The index in kGroupNames of the sample's group; nothing for capitals or a program.
std::optional<std::size_t> GroupOf(const Sample& sample) {
  switch (sample.kind) {
    case Kind::kAlphabetic:
      if (sample.encoding->kind == EncodingKind::kUtf8) {
        return 0;
      }
      return IsUtf16(*sample.encoding) ? 2 : 1;
    case Kind::kCjk:
      return 3;
    case Kind::kCode:
      return 4;
    case Kind::kScript:
      return 5;
    case Kind::kBase64:
    case Kind::kHex:
    case Kind::kDigits:
    case Kind::kRules:
      return 6;
    case Kind::kUnmodelled:
      return 7;
    case Kind::kCapitals:
    case Kind::kBinary:
      break;
  }
  return std::nullopt;
}

std::string BandName(std::size_t band) {
  const int high = band + 1 < kBandCount ? kBandLows[band + 1] : 100;
  return std::to_string(kBandLows[band]) + "-" + std::to_string(high) + "%";
}

constexpr int kBandCellWidth = 40;

// One row of the calibration table, named `group` in the bands' names ("calibration
// printed 50-90%" of all, "calibration cjk printed 50-90%" of a group). A band of
// enough first candidates whose share right strays too far from their printed figures
// is added to `misses`, and the name of each band to `names`.
void PrintCalibration(const char* name, const std::string& group, const Calibration& calibration,
                      std::vector<Miss>& misses, std::vector<std::string>& names) {
  std::printf("| %-16s |", name);
  for (std::size_t band = 0; band < kBandCount; ++band) {
    const Band& counted = calibration[band];
    const std::string bandRow = "calibration " + group + "printed " + BandName(band);
    names.push_back(bandRow);
    if (counted.count == 0) {
      std::printf(" %-*s |", kBandCellWidth, "-");
      continue;
    }
    const JudgedBand judged = JudgeBand(counted.count, counted.right, counted.printed);
    std::string cell = std::to_string(counted.count) + ": " + Fixed(judged.printed, 1) + "% / " +
                       Fixed(judged.right, 2) + "% \u00b1" + Fixed(judged.standardError, 2);
    if (!judged.met) {
      cell += " not met";
      misses.push_back({bandRow, Fixed(judged.right, 2) + "% right at " + Fixed(judged.printed, 1) +
                                     "% printed"});
    }
    // The sign \u00b1 takes two bytes and one column.
    std::printf(" %-*s |", kBandCellWidth + 1, cell.c_str());
  }
  std::printf("\n");
}

// Prints the calibration of all first candidates but those of capitals and programs,
// then of each group of samples, each held to it.
void PrintCalibrations(const std::vector<Sample>& samples, const std::vector<Measured>& measured,
                       std::vector<Miss>& misses, std::vector<std::string>& names) {
  Calibration all{};
  std::array<Calibration, kGroupCount> groups{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    AddTo(all, measured[i].calibration);
    if (const std::optional<std::size_t> group = GroupOf(samples[i])) {
      AddTo(groups[*group], measured[i].calibration);
    }
  }
  std::printf("\n| first candidates |");
  for (std::size_t band = 0; band < kBandCount; ++band) {
    std::printf(" %-*s |", kBandCellWidth, ("printed " + BandName(band)).c_str());
  }
  std::printf("\n|------------------|");
  for (std::size_t band = 0; band < kBandCount; ++band) {
    std::printf("%s|", std::string(kBandCellWidth + 2, '-').c_str());
  }
  std::printf("\n");
  PrintCalibration("all", "", all, misses, names);
  for (std::size_t group = 0; group < kGroupCount; ++group) {
    if (std::any_of(groups[group].begin(), groups[group].end(),
                    [](const Band& band) { return band.count > 0; })) {
      PrintCalibration(kGroupNames[group], std::string(kGroupNames[group]) + " ", groups[group],
                       misses, names);
    }
  }
  std::printf(
      "\nEach band: first candidates, their mean printed figure / the share right \u00b1 its "
      "standard error. A band of %ld or more is not met when the two are more than %.0f points "
      "apart; a smaller one is not judged.\n",
      kCalibratedCount, kCalibrationPoints);
}

// The targets over many samples at once, in the order of Weighed: wrong first
// candidates printed at kSurePercent or more, of each kind of text; and of programs,
// first candidates other than shift 256 printed above kProgramPercent.
constexpr ShareTarget kWeighedTargets[] = {
    {"sure wrong: modelled text", 1.0 / 2000, 200'000},
    {"sure wrong: text that does not tell its shift", 1.0 / 200, 20'000},
    {"sure wrong: script without a model", 1.0 / 200, 20'000},
    {"programs: wrong above 50%", 0.05, 2'000}};

// Prints each target over many samples at once with its figure and standard error,
// adding those judged and not met to `misses`, and its name to `names`.
void PrintTargets(const std::vector<Sample>& samples, const std::vector<Measured>& measured,
                  std::vector<Miss>& misses, std::vector<std::string>& names) {
  std::array<long, std::size(kWeighedTargets)> counts{};
  std::array<long, std::size(kWeighedTargets)> stretches{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Weighed weighed = WeighedAs(samples[i].kind);
    const auto at = static_cast<std::size_t>(weighed);
    for (const Row& row : measured[i].rows) {
      stretches[at] += row.stretches;
      counts[at] += weighed == Weighed::kProgram ? row.wrongAbove : row.sureWrong;
    }
  }
  std::printf(
      "\n| target                                        | stretches | counted | share    | "
      "std. error | at most  |            |\n"
      "|-----------------------------------------------|-----------|---------|----------|"
      "------------|----------|------------|\n");
  for (std::size_t at = 0; at < std::size(kWeighedTargets); ++at) {
    const ShareTarget& target = kWeighedTargets[at];
    names.emplace_back(target.name);
    const Judged judged = JudgeShare(target, counts[at], stretches[at]);
    if (!judged.met) {
      misses.push_back({std::string(target.name), Fixed(judged.share, 6) + " > " +
                                                      Fixed(target.most, 6) + " over " +
                                                      std::to_string(stretches[at])});
    }
    std::printf("| %-45s | %9ld | %7ld | %8.6f | %10.6f | %8.6f | %-10s |\n",
                std::string(target.name).c_str(), stretches[at], counts[at], judged.share,
                judged.standardError, target.most,
                !judged.judged ? "not judged"
                : judged.met   ? "met"
                               : "not met");
  }
  std::printf(
      "\nEach target is judged over %ld stretches of modelled text or more, %ld of each other "
      "kind of text, %ld of programs; over fewer it is printed only.\n",
      kWeighedTargets[0].fewest, kWeighedTargets[1].fewest, kWeighedTargets[3].fewest);
}

struct Options {
  fs::path manifest;
  fs::path programs;
  bool fit = false;
  bool check = false;
  std::string only;
  int trials = kDefaultTrials;
  unsigned jobs = std::max(1U, std::min(kMostJobs, std::thread::hardware_concurrency()));
};

// The fewest first candidates a point of the calibration stands for: fewer would make
// it follow the samples' chance more than what such figures mean.
constexpr std::size_t kFiguresPerPoint = 100;
// Of the lowest pool, the share of its figures below where its share is held: 1 in so
// many.
constexpr std::size_t kLowestHeldFrom = 20;

struct Point {
  double odds = 0;   // the lowest log-odds of the figures the models gave the candidates
  double right = 0;  // the share of them that were right
  std::size_t count = 0;
};

// The steps that map a figure as the models give it to the share of first candidates
// given it that were right: by isotonic regression, which pools neighbours until the
// shares rise with the figures, with pools of fewer than kFiguresPerPoint candidates
// then joined to a neighbour (pooling neighbours keeps them in order). Each pool's
// share holds from its lowest figure (but for the lowest pool, see below) up to the
// next pool's: a line drawn between pools would print the low half of each below the
// share it was right in, and the high half above.
std::vector<Point> FittedPoints(std::vector<Figure> figures) {
  std::sort(figures.begin(), figures.end(), [](const Figure& a, const Figure& b) {
    return std::pair(a.modelled, a.right) < std::pair(b.modelled, b.right);
  });
  struct Pool {
    std::size_t begin;  // the figures it holds, as indices into `figures`
    std::size_t end;
    std::size_t right;  // how many of them were right
    std::size_t Count() const { return end - begin; }
    double Share() const { return static_cast<double>(right) / static_cast<double>(Count()); }
  };
  const auto join = [](Pool& into, const Pool& next) {
    into.end = next.end;
    into.right += next.right;
  };
  std::vector<Pool> pools;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    pools.push_back({i, i + 1, figures[i].right ? 1U : 0U});
    while (pools.size() > 1 && pools[pools.size() - 2].Share() >= pools.back().Share()) {
      const Pool last = pools.back();
      pools.pop_back();
      join(pools.back(), last);
    }
  }
  // A pool too small to say much is joined to the smaller of its neighbours, so that
  // it moves the share of as few figures as it can.
  for (;;) {
    const auto small = std::find_if(pools.begin(), pools.end(), [](const Pool& pool) {
      return pool.Count() < kFiguresPerPoint;
    });
    if (small == pools.end() || pools.size() == 1) {
      break;
    }
    const bool intoNext = small == pools.begin() ||
                          (small + 1 != pools.end() && (small + 1)->Count() < (small - 1)->Count());
    if (intoNext) {
      join(*small, *(small + 1));
      pools.erase(small + 1);
    } else {
      join(*(small - 1), *small);
      pools.erase(small);
    }
  }
  // The lowest pool holds its share from a twentieth of the way into its figures: below,
  // the figure falls with the chance. A few stretches that the models read far worse
  // than the rest would otherwise carry the pool's share down to where random bytes lie.
  std::vector<Point> points;
  for (const Pool& pool : pools) {
    const std::size_t from =
        points.empty() ? pool.begin + pool.Count() / kLowestHeldFrom : pool.begin;
    points.push_back({LogOdds(figures[from].modelled), pool.Share(), pool.Count()});
  }
  return points;
}

// The shortest text, as loaded, that the curve of each length of the tuning stretches
// maps: from halfway up from the length below, and the first from a quarter below its
// own length, since loading may have taken line ends out of the shortest stretches.
std::size_t CurveStart(std::size_t curve) {
  return curve == 0 ? static_cast<std::size_t>(kLengths[0]) * 3 / 4
                    : static_cast<std::size_t>(kLengths[curve - 1] + kLengths[curve]) / 2;
}

bool OnCurve(const Figure& figure, std::size_t curve) {
  return figure.length >= CurveStart(curve) &&
         (curve + 1 == std::size(kLengths) || figure.length < CurveStart(curve + 1));
}

void PrintCalibrationCurves(const std::vector<Figure>& figures) {
  std::printf(
      "// Generated by `guess_accuracy --fit` (`make calibration`) from the tuning\n"
      "// samples; do not edit by hand. Each point: the lowest log-odds of the chances the\n"
      "// models gave a pool of first candidates, and the share of them that were right.\n"
      "// clang-format off\n"
      "#include \"guess/generated/calibration.h\"\n\n"
      "namespace {\n");
  for (std::size_t curve = 0; curve < std::size(kLengths); ++curve) {
    std::vector<Figure> onCurve;
    std::copy_if(figures.begin(), figures.end(), std::back_inserter(onCurve),
                 [curve](const Figure& figure) { return OnCurve(figure, curve); });
    std::printf("\n// Stretches of %d bytes.\nconst CalibrationPoint kPoints%d[] = {\n",
                kLengths[curve], kLengths[curve]);
    for (const Point& point : FittedPoints(onCurve)) {
      std::printf("    {%.17g, %.6f},  // %zu first candidates\n", point.odds, point.right,
                  point.count);
    }
    std::printf("};\n");
  }
  std::printf("\n}  // namespace\n\nconst CalibrationCurve kCalibrationCurves[] = {\n");
  for (std::size_t curve = 0; curve < std::size(kLengths); ++curve) {
    std::printf("    {%zu, kPoints%d, std::size(kPoints%d)},\n", CurveStart(curve), kLengths[curve],
                kLengths[curve]);
  }
  std::printf("};\n\nconst std::size_t kCalibrationCurveCount = std::size(kCalibrationCurves);\n");
}

std::optional<int> PositiveNumber(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) {
    return std::nullopt;
  }
  return number;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  bool haveManifest = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--trials" || argument == "--jobs") {
      const std::optional<int> number =
          i + 1 < argc ? PositiveNumber(argv[++i]) : std::optional<int>();
      if (!number) {
        return std::nullopt;
      }
      if (argument == "--trials") {
        options.trials = *number;
      } else {
        options.jobs = static_cast<unsigned>(*number);
      }
    } else if (argument == "--fit") {
      options.fit = true;
    } else if (argument == "--check") {
      options.check = true;
    } else if (argument == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (argument == "--programs" && i + 1 < argc) {
      options.programs = argv[++i];
    } else if (!haveManifest && !argument.starts_with("-")) {
      options.manifest = argument;
      haveManifest = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveManifest) {
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << "usage: guess_accuracy MANIFEST [--trials N] [--jobs N] [--programs DIR] "
                 "[--only TEXT] [--check] [--fit]\n";
    return kFailed;
  }
  const std::optional<std::vector<Sample>> samples =
      ReadManifest(options->manifest, options->programs);
  if (!samples) {
    return kFailed;
  }
  const std::vector<Measured> measured = MeasureAll(
      *samples, options->trials, options->jobs,
      options->fit ? ShiftGuess::Figures::kAsModelled : ShiftGuess::Figures::kCalibrated);
  for (std::size_t i = 0; i < samples->size(); ++i) {
    if (!measured[i].drawn) {
      std::cerr << (*samples)[i].file << ": no stretch holding text in " << kMostDraws
                << " draws\n";
      return kFailed;
    }
  }

  if (options->fit) {
    std::vector<Figure> figures;
    for (const Measured& one : measured) {
      figures.insert(figures.end(), one.figures.begin(), one.figures.end());
    }
    PrintCalibrationCurves(figures);
    return 0;
  }

  std::vector<Miss> misses;
  std::vector<std::string> names;
  PrintRows(*samples, measured, options->trials, misses, names);
  PrintCalibrations(*samples, measured, misses, names);
  PrintTargets(*samples, measured, misses, names);
  const auto judged = [&](const std::string& name) {
    return name.find(options->only) != std::string::npos;
  };
  if (std::none_of(names.begin(), names.end(), judged)) {
    std::cerr << "guess_accuracy: no row's name holds \"" << options->only << "\"\n";
    return kFailed;
  }
  std::vector<Miss> notJudged;
  const auto outside = std::stable_partition(misses.begin(), misses.end(),
                                             [&](const Miss& miss) { return judged(miss.row); });
  notJudged.assign(outside, misses.end());
  misses.erase(outside, misses.end());
  const auto list = [](const char* title, const std::vector<Miss>& listed) {
    std::printf("\n%s (%zu):", title, listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      std::printf("%s %s %s", i == 0 ? "" : ";", listed[i].row.c_str(), listed[i].what.c_str());
    }
    std::printf(".\n");
  };
  if (!notJudged.empty()) {
    list("Not judged here, outside --only, and not yet met", notJudged);
  }
  if (misses.empty()) {
    std::printf("\nEvery goal judged is met.\n");
    return 0;
  }
  list("Goals not yet met", misses);
  // Without --check the table is for reading: a goal not yet met is news, not a failure.
  return options->check ? kFailed : 0;
}
