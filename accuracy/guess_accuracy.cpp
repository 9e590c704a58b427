// Measures how often quillrot-guess names the right shift: on random stretches of the
// held-out samples, each shifted by a random amount from 1 to 255 and read back as
// quillrot loads a file, per sample and length, with and without a crib taken from the
// stretch. The samples were kept out of the tables the guess scores by.
//
//   guess_accuracy MANIFEST [--trials N] [--survival N] [--jobs N] [--programs DIR]
//                  [--only TEXT] [--check] [--fit]
//
// The manifest names one sample a line, its fields split by tabs:
//
//   FILE  LANGUAGE  ENCODING  KIND  [STRETCHES]
//
// FILE is named from the manifest's folder and holds lines of text in ENCODING, named
// as the guess prints it ("UTF-8", "KOI8-R"). KIND is what the text is: `alphabetic`
// (Latin, Cyrillic or Greek script), `cjk` (Chinese, Japanese, Korean), `script` (any
// other script, measured without a target), `code` (source code and structured text),
// `capitals` (prose in capital letters alone), `han` or `hangul` (Chinese characters or
// Korean syllables alone, in UTF-16; with `+bom`, each stretch led by the byte-order
// mark), `lost-byte:XX` (every stretch under the shift that turns the byte XX, in hex,
// into a line end) or `email` (e-mail addresses); or text no language model reads:
// `base64`, `hex` (hex digits), `digits` (dates and digits), `rules` (runs of one
// character), whose bytes cannot tell the shift, `unmodelled` (a script without a
// model), and `binary`, a program, whose FILE is named from the folder --programs DIR
// names (the build's) and which is measured unshifted, on stretches of 256 bytes.
// STRETCHES, 300 when left out, is how many stretches of each length the sample's rows
// are measured and judged on; --trials measures every row on N instead, and a row
// measured on fewer than its manifest states is not judged. Blank lines and lines that
// begin with # are skipped.
//
// Prints a table with a row per sample and length; the alphabetic samples in UTF-8
// together beside what they reached before; how often the right reading came through
// the pruning, on --survival N stretches of each sample and length drawn apart (enough
// for 100,000 of each length when left out); then how often the first candidates
// printed in each band of figures were right, the targets over many samples at once,
// and a line of the goals not yet met.
// Exits 0 whatever it measured; with --check, 1 when a goal is not met. --only TEXT
// judges only the rows whose names (a sample's "FILE LENGTH B", or with its kind's
// stretches "FILE KIND LENGTH B", "alphabetic UTF-8 pooled LENGTH B", "survival LENGTH
// B", a band's "calibration printed LOW-HIGH%", a target's "sure wrong: modelled text")
// hold TEXT: the others' goals not met are listed apart and do not count. It exits 1
// too when it cannot run: a bad command line, a manifest or sample that cannot be
// read, or --only naming no row. --fit prints the calibration fitted on the manifest's
// samples instead, as src/guess/generated/calibration.cpp.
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
#include "guess/readings.h"
#include "platform/text_files.h"
#include "targets.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLengths[] = {8, 16, 32, 64};
constexpr int kDefaultTrials = 300;
constexpr std::uint32_t kSeed = 20261222;
// Of the stretches on which the pruning alone is measured.
constexpr std::uint32_t kSurvivalSeed = 20270104;
// How many stretches of each length that is measured on, of all samples together, at
// the least, and the share of them whose right reading the models must score in full.
constexpr long kSurvivalStretches = 100000;
constexpr double kSurvivalTarget = 0.9999;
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
  kHan,
  kHangul,
  kLostByte,
  kEmail,
  kBase64,
  kHex,
  kDigits,
  kRules,
  kUnmodelled,
  kBinary
};

// What the KIND field of a manifest says: the kind, and how the stretches are made.
struct KindField {
  Kind kind;
  bool withBom = false;  // each stretch led by a byte-order mark
  // The byte that the shift turns into a line end, so that loading drops it: every
  // stretch of the row is shifted so.
  std::optional<unsigned char> lostByte;
};

struct Sample {
  std::string file;  // as the manifest names it
  std::string name;  // of its rows: the file, and what its kind field adds
  std::string language;
  const Encoding* encoding;
  KindField kind;
  int stated;  // stretches of each length its rows are judged on
  std::string text;
};

// A kind, or `han` and `hangul` with `+bom`, or `lost-byte:XX` with XX a byte in hex.
std::optional<KindField> KindNamed(std::string_view name) {
  constexpr std::string_view kLostByte = "lost-byte:";
  if (name.starts_with(kLostByte)) {
    const std::string_view hex = name.substr(kLostByte.size());
    unsigned byte = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), byte, 16);
    if (error != std::errc() || end != hex.data() + hex.size() || hex.size() != 2) {
      return std::nullopt;
    }
    return KindField{Kind::kLostByte, false, static_cast<unsigned char>(byte)};
  }
  constexpr std::string_view kBom = "+bom";
  const bool withBom = name.ends_with(kBom);
  if (withBom) {
    name.remove_suffix(kBom.size());
  }
  constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"alphabetic", Kind::kAlphabetic}, {"cjk", Kind::kCjk},
      {"script", Kind::kScript},         {"code", Kind::kCode},
      {"capitals", Kind::kCapitals},     {"han", Kind::kHan},
      {"hangul", Kind::kHangul},         {"email", Kind::kEmail},
      {"base64", Kind::kBase64},         {"hex", Kind::kHex},
      {"digits", Kind::kDigits},         {"rules", Kind::kRules},
      {"unmodelled", Kind::kUnmodelled}, {"binary", Kind::kBinary}};
  for (const auto& [kindName, kind] : kKinds) {
    if (name == kindName && (!withBom || kind == Kind::kHan || kind == Kind::kHangul)) {
      return KindField{kind, withBom, std::nullopt};
    }
  }
  return std::nullopt;
}

std::optional<int> PositiveNumber(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) {
    return std::nullopt;
  }
  return number;
}

bool IsUtf16(const Encoding& encoding) {
  return encoding.kind == EncodingKind::kUtf16Le || encoding.kind == EncodingKind::kUtf16Be;
}

// The kinds held to printing no wrong first candidate at kSurePercent or more, and kept
// out of the calibration: text that reads alike under two shifts, as capitals and
// small letters do, or signs and letters.
bool HeldToNoneSure(Kind kind) { return kind == Kind::kCapitals || kind == Kind::kEmail; }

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
    case Kind::kHan:
    case Kind::kHangul:
    case Kind::kLostByte:
    case Kind::kEmail:
      break;
  }
  return Weighed::kModelled;
}

// The pruning is held to keeping the right reading of text a model reads: of text no
// model reads, no reading is the right one to keep.
bool IsModelled(const Sample& sample) { return WeighedAs(sample.kind.kind) == Weighed::kModelled; }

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
    if (fields.size() != 4 && fields.size() != 5) {
      std::cerr << where << "not FILE, LANGUAGE, ENCODING, KIND and STRETCHES split by tabs\n";
      return std::nullopt;
    }
    const std::optional<int> stated =
        fields.size() == 5 ? PositiveNumber(fields[4]) : std::optional<int>(kDefaultTrials);
    if (!stated) {
      std::cerr << where << "the stretches are not a number above 0: " << fields[4] << "\n";
      return std::nullopt;
    }
    const Encoding* const encoding = EncodingNamed(fields[2]);
    if (encoding == nullptr) {
      std::cerr << where << "the guess reads no encoding named " << fields[2] << "\n";
      return std::nullopt;
    }
    const std::optional<KindField> kind = KindNamed(fields[3]);
    if (!kind) {
      std::cerr << where << "no kind of text named " << fields[3] << "\n";
      return std::nullopt;
    }
    const bool program = kind->kind == Kind::kBinary && !programs.empty();
    const fs::path path = (program ? programs : manifest.parent_path()) / fields[0];
    std::optional<std::string> text = Slurp(path);
    if (!text) {
      std::cerr << where << "cannot read " << path
                << (kind->kind == Kind::kBinary
                        ? " (a program: built, and its folder given by --programs?)"
                        : "")
                << "\n";
      return std::nullopt;
    }
    if (text->size() < kShortestSample) {
      std::cerr << where << path << " is shorter than " << kShortestSample << " bytes\n";
      return std::nullopt;
    }
    if ((kind->withBom && !IsUtf16(*encoding)) ||
        (kind->lostByte && *kind->lostByte == static_cast<unsigned char>('\n'))) {
      std::cerr << where << fields[3] << " does not fit " << fields[2] << "\n";
      return std::nullopt;
    }
    const bool ownName = kind->withBom || kind->lostByte;
    samples.push_back({fields[0], ownName ? fields[0] + " " + fields[3] : fields[0], fields[1],
                       encoding, *kind, *stated, std::move(*text)});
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

Targets KindTargets(const Sample& sample) {
  switch (sample.kind.kind) {
    case Kind::kAlphabetic:
      if (sample.encoding->kind == EncodingKind::kUtf8) {
        return {0.95, 0.99, 0.999};
      }
      if (IsUtf16(*sample.encoding)) {
        return {0, 0, 0.99};
      }
      return {0, 0.99, 0.999};
    case Kind::kCjk:
    case Kind::kHan:
    case Kind::kHangul:
      return {0, 0.95, 0.99};
    case Kind::kCode:
      return {0, 0, 0.99};
    case Kind::kLostByte:
      return {0, 0, 0.95};
    case Kind::kScript:
    case Kind::kCapitals:
    case Kind::kEmail:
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
  if (sample.kind.kind == Kind::kAlphabetic && sample.encoding->kind == EncodingKind::kUtf8) {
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
// Of a row whose stretches begin with a byte-order mark, the mark is one of the bytes.
std::optional<std::string> Stretch(const Sample& sample, int length, std::mt19937_64& random) {
  const std::string_view text = sample.text;
  const std::string_view mark = !sample.kind.withBom                              ? ""
                                : sample.encoding->kind == EncodingKind::kUtf16Le ? "\xff\xfe"
                                                                                  : "\xfe\xff";
  const auto size = static_cast<std::size_t>(length) - mark.size();
  for (int draw = 0; draw < kMostDraws; ++draw) {
    const std::size_t start = random() % (text.size() - size + 1);
    const std::string_view stretch = text.substr(start, size);
    if (StartsCharacter(*sample.encoding, text, start) && HoldsText(*sample.encoding, stretch)) {
      return std::string(mark) + std::string(stretch);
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
  int trials = 0;  // the stretches measured
  int right = 0;
  int rightWithCrib = 0;
  int encodingNamed = 0;  // first candidates naming the sample's encoding
  int sureWrong = 0;      // wrong first candidates printed at kSurePercent or more
  int wrongAbove = 0;     // of a program, wrong first candidates printed above kProgramPercent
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
  // Of each length, of the stretches drawn apart for it: how many the right reading of
  // was among those the models scored in full, and how many were drawn.
  std::array<std::array<long, 2>, std::size(kLengths)> survived{};
};

// Each sample draws from a generator of its own, seeded by its file's name, so that its
// figures do not depend on the other samples or on the order they are measured in.
std::mt19937_64 GeneratorFor(const Sample& sample, std::uint32_t first) {
  std::vector<std::uint32_t> seeds = {first};
  for (const char byte : sample.name) {
    seeds.push_back(static_cast<unsigned char>(byte));
  }
  std::seed_seq seed(seeds.begin(), seeds.end());
  return std::mt19937_64(seed);
}

// The shift a stretch of `sample` is shifted by: as drawn, or of a row that loses a
// byte, the one that turns it into a line end.
int ShiftFor(const Sample& sample, int drawn) {
  return sample.kind.lostByte ? ('\n' - *sample.kind.lostByte) & 0xff : drawn;
}

// True when the right reading of `loaded`, a stretch of `sample` under `shift`, is among
// those the guess scored in full: under the right shift, in the sample's encoding or in
// one that reads the stretch alike (a stretch of ASCII reads alike in all code pages).
bool RightReadingSurvives(const Sample& sample, const std::string& loaded, int shift) {
  ShiftGuess guess;
  guess.Add(loaded);
  const int answer = (kShifts - shift) & 0xff;
  const std::string rightText = Reading(loaded, answer, *sample.encoding);
  for (const auto& [scoredShift, encoding] : guess.ReadingsScored()) {
    if (scoredShift == answer &&
        (encoding == sample.encoding || Reading(loaded, answer, *encoding) == rightText)) {
      return true;
    }
  }
  return false;
}

// A program is measured as it lies, unshifted and as quillrot loads it, on stretches of
// kProgramBytes wherever they begin, `trials` of them.
// A first candidate other than shift 256 printed above kProgramPercent misreads it.
constexpr int kProgramBytes = 256;
constexpr long kProgramPercent = 50;

Measured MeasureProgram(const Sample& sample, int trials, ShiftGuess::Figures figures) {
  std::mt19937_64 random = GeneratorFor(sample, kSeed);
  Measured measured;
  Row row;
  row.length = kProgramBytes;
  const int answer = ShiftLabel(0);
  for (; row.trials < trials; ++row.trials) {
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

Measured Measure(const Sample& sample, std::optional<int> allTrials, int survivalTrials,
                 ShiftGuess::Figures figures) {
  const int trials = allTrials.value_or(sample.stated);
  if (sample.kind.kind == Kind::kBinary) {
    return MeasureProgram(sample, trials, figures);
  }
  std::mt19937_64 random = GeneratorFor(sample, kSeed);
  Measured measured;
  for (const int length : kLengths) {
    Row row;
    row.length = length;
    row.trials = trials;
    for (int trial = 0; trial < trials; ++trial) {
      const std::optional<std::string> stretch = Stretch(sample, length, random);
      if (!stretch) {
        measured.drawn = false;
        return measured;
      }
      const int drawn = 1 + static_cast<int>(random() % 255);
      const int shift = ShiftFor(sample, drawn);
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
      if (!HeldToNoneSure(sample.kind.kind) && !KeepsToFewBytes(loaded)) {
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
  // The stretches drawn for the pruning alone are drawn apart, so that the figures above
  // stay those of the same stretches however many these are.
  std::mt19937_64 survivalRandom = GeneratorFor(sample, kSurvivalSeed);
  for (std::size_t at = 0; at < std::size(kLengths); ++at) {
    for (int trial = 0; IsModelled(sample) && trial < survivalTrials; ++trial) {
      const std::optional<std::string> stretch = Stretch(sample, kLengths[at], survivalRandom);
      if (!stretch) {
        measured.drawn = false;
        return measured;
      }
      const int shift = ShiftFor(sample, 1 + static_cast<int>(survivalRandom() % 255));
      const bool survives = RightReadingSurvives(sample, Loaded(Shifted(*stretch, shift)), shift);
      measured.survived[at][0] += survives ? 1 : 0;
      ++measured.survived[at][1];
    }
  }
  return measured;
}

// Measures the samples on up to `jobs` threads at once; the guesses share nothing.
std::vector<Measured> MeasureAll(const std::vector<Sample>& samples, std::optional<int> trials,
                                 int survivalTrials, unsigned jobs, ShiftGuess::Figures figures) {
  std::vector<Measured> measured(samples.size());
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t i = next++; i < samples.size(); i = next++) {
      measured[i] = Measure(samples[i], trials, survivalTrials, figures);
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
// the name of every row. A row is judged only when it was measured on as many
// stretches as the manifest states for it.
void PrintRows(const std::vector<Sample>& samples, const std::vector<Measured>& measured,
               std::vector<Miss>& misses, std::vector<std::string>& names) {
  int width = static_cast<int>(std::string_view("sample").size());
  for (const Sample& sample : samples) {
    width = std::max(width, static_cast<int>(sample.name.size()));
  }
  const std::string rule(static_cast<std::size_t>(width), '-');
  std::printf(
      "| %-*s | encoding     | bytes | stretches | right  | target     | with crib | "
      "encoding named | confidence |           |\n",
      width, "sample");
  std::printf(
      "|-%s-|--------------|-------|-----------|--------|------------|-----------|"
      "----------------|------------|-----------|\n",
      rule.c_str());
  int sureWrong = 0;
  bool small = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    for (const Row& row : measured[i].rows) {
      const std::string name = sample.name + " " + std::to_string(row.length) + " B";
      names.push_back(name);
      const double trials = row.trials;
      const double right = row.right / trials;
      const double rightWithCrib = row.rightWithCrib / trials;
      // A program is read without a crib.
      const bool program = sample.kind.kind == Kind::kBinary;
      const double target = Target(sample, row.length);
      std::string shownTarget = target > 0 ? Fixed(target, 3) : "-";
      std::vector<Miss> rowMisses;
      if (target > 0 && right < target) {
        rowMisses.push_back({name, "right " + Fixed(right, 4) + " < " + shownTarget});
      }
      if (!program && rightWithCrib < kCribTarget) {
        rowMisses.push_back(
            {name, "with crib " + Fixed(rightWithCrib, 4) + " < " + Fixed(kCribTarget, 3)});
      }
      if (HeldToNoneSure(sample.kind.kind)) {
        sureWrong += row.sureWrong;
        shownTarget = "none >=90%";
        if (row.sureWrong > 0) {
          rowMisses.push_back({name, std::to_string(row.sureWrong) + " wrong at 90% or more"});
        }
      }
      const bool judged = row.trials >= sample.stated;
      small = small || !judged;
      if (judged) {
        misses.insert(misses.end(), rowMisses.begin(), rowMisses.end());
      }
      std::printf("| %-*s | %-12s | %5d | %9d | %6.4f | %10s | %9s | %14.4f | %10.4f | %-9s |\n",
                  width, sample.name.c_str(), sample.encoding->name, row.length, row.trials, right,
                  shownTarget.c_str(), program ? "-" : Fixed(rightWithCrib, 4).c_str(),
                  row.encodingNamed / trials, row.confidence / trials,
                  !judged             ? "too few"
                  : rowMisses.empty() ? "met"
                                      : "not met");
    }
  }
  std::printf(
      "\nEncoding named: the share of first candidates naming the sample's encoding; "
      "confidence: their mean figure.\n"
      "Capitals and e-mail addresses are held to no wrong first candidate printed at 90%% or "
      "more: %d such.\n",
      sureWrong);
  if (small) {
    std::printf(
        "A row measured on fewer stretches than the manifest states for it (too few) is not "
        "judged.\n");
  }
}

// The alphabetic samples in UTF-8 together, at 8, 16 and 32 bytes, as the guess had
// them before every reading was scored alike (commit 4f83430, the same stretches): the
// stretches right and those measured. Each length may fall by no more than two
// standard errors of the difference.
struct Pooled {
  int length;
  long right;
  long trials;
};
constexpr Pooled kPooledBefore[] = {{8, 11004, 11100}, {16, 11093, 11100}, {32, 11100, 11100}};

bool IsAlphabeticUtf8(const Sample& sample) {
  return sample.kind.kind == Kind::kAlphabetic && sample.encoding->kind == EncodingKind::kUtf8;
}

void PrintPooled(const std::vector<Sample>& samples, const std::vector<Measured>& measured,
                 std::vector<Miss>& misses, std::vector<std::string>& names) {
  std::printf(
      "\n| alphabetic UTF-8 pooled | before            | now               | difference | "
      "2 SE    |           |\n"
      "|-------------------------|-------------------|-------------------|------------|"
      "---------|-----------|\n");
  for (const Pooled& before : kPooledBefore) {
    long right = 0;
    long trials = 0;
    bool judged = true;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (!IsAlphabeticUtf8(samples[i])) {
        continue;
      }
      for (const Row& row : measured[i].rows) {
        if (row.length == before.length) {
          right += row.right;
          trials += row.trials;
          judged = judged && row.trials == samples[i].stated;
        }
      }
    }
    if (trials == 0) {
      continue;
    }
    const std::string name = "alphabetic UTF-8 pooled " + std::to_string(before.length) + " B";
    names.push_back(name);
    const double was = static_cast<double>(before.right) / static_cast<double>(before.trials);
    const double now = static_cast<double>(right) / static_cast<double>(trials);
    const double twoErrors = 2 * std::sqrt(was * (1 - was) / static_cast<double>(before.trials) +
                                           now * (1 - now) / static_cast<double>(trials));
    // Only the same stretches compare: those of the rows at their stated size.
    judged = judged && trials == before.trials;
    const bool met = now >= was - twoErrors;
    if (judged && !met) {
      misses.push_back(
          {name, "right " + Fixed(now, 4) + " < " + Fixed(was, 4) + " - " + Fixed(twoErrors, 4)});
    }
    std::printf("| %-23s | %6.4f of %8ld | %6.4f of %8ld | %+10.4f | %7.4f | %-9s |\n",
                (std::to_string(before.length) + " B").c_str(), was, before.trials, now, trials,
                now - was, twoErrors,
                !judged ? "too few"
                : met   ? "met"
                        : "not met");
  }
}

// How often the right reading came through the pruning, of the stretches drawn for it.
void PrintSurvival(const std::vector<Measured>& measured, std::vector<Miss>& misses,
                   std::vector<std::string>& names) {
  std::printf(
      "\n| right reading scored in full | stretches | share    | target |           |\n"
      "|------------------------------|-----------|----------|--------|-----------|\n");
  for (std::size_t at = 0; at < std::size(kLengths); ++at) {
    long survived = 0;
    long drawn = 0;
    for (const Measured& one : measured) {
      survived += one.survived[at][0];
      drawn += one.survived[at][1];
    }
    const std::string name = "survival " + std::to_string(kLengths[at]) + " B";
    names.push_back(name);
    const double share = drawn > 0 ? static_cast<double>(survived) / static_cast<double>(drawn) : 0;
    const bool judged = drawn >= kSurvivalStretches;
    const bool met = share >= kSurvivalTarget;
    if (judged && !met) {
      misses.push_back(
          {name, "right reading scored " + Fixed(share, 5) + " < " + Fixed(kSurvivalTarget, 4)});
    }
    std::printf("| %-28s | %9ld | %8.6f | %6.4f | %-9s |\n",
                (std::to_string(kLengths[at]) + " B").c_str(), drawn, share, kSurvivalTarget,
                !judged ? "too few"
                : met   ? "met"
                        : "not met");
  }
  std::printf(
      "\nEach length's stretches, drawn apart from those above, are judged from %ld on: the "
      "share whose right reading the models scored in full rather than pruned.\n",
      kSurvivalStretches);
}

// The groups of samples whose first candidates are calibrated apart, for information.
constexpr const char* kGroupNames[] = {
    "alphabetic UTF-8", "8-bit",        "UTF-16",    "cjk", "code",
    "other scripts",    "shift untold", "unmodelled"};
constexpr std::size_t kGroupCount = std::size(kGroupNames);

// The index in kGroupNames of the sample's group; nothing for capitals or a program.
std::optional<std::size_t> GroupOf(const Sample& sample) {
  switch (sample.kind.kind) {
    case Kind::kAlphabetic:
      if (sample.encoding->kind == EncodingKind::kUtf8) {
        return 0;
      }
      return IsUtf16(*sample.encoding) ? 2 : 1;
    case Kind::kCjk:
    case Kind::kHan:
    case Kind::kHangul:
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
    case Kind::kLostByte:
    case Kind::kEmail:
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
    const Weighed weighed = WeighedAs(samples[i].kind.kind);
    const auto at = static_cast<std::size_t>(weighed);
    for (const Row& row : measured[i].rows) {
      stretches[at] += row.trials;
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
  std::optional<int> trials;    // for every row, instead of the stretches the manifest states
  std::optional<int> survival;  // stretches per sample and length drawn for the pruning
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
  std::printf("\nconst std::uint64_t kCalibrationFittedTo = 0x%016llx;\n",
              static_cast<unsigned long long>(FittedToDigest()));
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  bool haveManifest = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--trials" || argument == "--jobs" || argument == "--survival") {
      const std::optional<int> number =
          i + 1 < argc ? PositiveNumber(argv[++i]) : std::optional<int>();
      if (!number) {
        return std::nullopt;
      }
      if (argument == "--trials") {
        options.trials = *number;
      } else if (argument == "--survival") {
        options.survival = *number;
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
    std::cerr << "usage: guess_accuracy MANIFEST [--trials N] [--survival N] [--jobs N] "
                 "[--programs DIR] "
                 "[--only TEXT] [--check] [--fit]\n";
    return kFailed;
  }
  const std::optional<std::vector<Sample>> samples =
      ReadManifest(options->manifest, options->programs);
  if (!samples) {
    return kFailed;
  }
  // Enough stretches drawn for the pruning, of the modelled samples together, to judge
  // it.
  const auto perSample =
      std::max<long>(1, std::count_if(samples->begin(), samples->end(), IsModelled));
  const int survival = options->fit ? 0
                                    : options->survival.value_or(static_cast<int>(
                                          (kSurvivalStretches + perSample - 1) / perSample));
  const std::vector<Measured> measured = MeasureAll(
      *samples, options->trials, survival, options->jobs,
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
  PrintRows(*samples, measured, misses, names);
  PrintPooled(*samples, measured, misses, names);
  PrintSurvival(measured, misses, names);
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
