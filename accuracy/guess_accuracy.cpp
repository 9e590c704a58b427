// Measures how often quillrot-guess names the right shift: on random stretches of the
// held-out samples, each shifted by a random amount from 1 to 255 and read back as
// quillrot loads a file, per language and length, with and without a crib taken from
// the stretch. Prints a table; the samples were kept out of the tables the guess
// scores by. Then, over all stretches, how often a first candidate printed in each band
// of figures was right. Exits 1 when a row falls short of its target.
//
//   guess_accuracy SAMPLES_FOLDER [--trials N]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/line_ends.h"
#include "guess/ranking.h"
#include "platform/text_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLengths[] = {8, 16, 32, 64};
constexpr int kCribBytes = 4;
// A crib settles the shift unless it occurs under several: "defg" in "abcdefgh" is
// also "abcd" shifted by 3.
constexpr double kCribTarget = 0.999;

// The share of stretches whose first candidate must be right, by length; 0 where none
// is set.
double Target(bool cyrillic, int length) {
  switch (length) {
    case 8:
      return cyrillic ? 0 : 0.97;
    case 16:
      return cyrillic ? 0.99 : 0.995;
    case 32:
      return cyrillic ? 0 : 0.999;
    default:
      return 0.999;
  }
}

struct Language {
  std::string name;
  std::string text;
  bool cyrillic;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; }

// A stretch of `length` bytes that begins with a whole character.
std::string Stretch(const std::string& text, int length, std::mt19937_64& random) {
  std::size_t start = 0;
  do {
    start = random() % (text.size() - static_cast<std::size_t>(length));
  } while (IsContinuation(text[start]));
  return text.substr(start, static_cast<std::size_t>(length));
}

std::string Shifted(std::string text, int shift) {
  for (char& byte : text) {
    byte = static_cast<char>(byte + shift);
  }
  return text;
}

// The text as quillrot loads the shifted file: line ends that the shift made are gone.
std::string Loaded(std::string_view file) {
  LineEndRemover remover(PlatformTextRules());
  std::string out(LineEndRemover::Room(file.size()), '\0');
  std::size_t kept = remover.Remove(file, out.data());
  kept += remover.Finish(out.data() + kept);
  out.resize(kept);
  return out;
}

struct Tally {
  int trials = 0;
  int right = 0;
  int rightWithCrib = 0;
  double confidence = 0;
};

// The first candidates whose figure, as printed, fell in one band.
struct Band {
  int low;   // percent, printed figures from this
  int high;  // up to this, the last band including it
  int count = 0;
  int right = 0;
  double printed = 0;  // the sum of their printed figures, in percent
};

std::vector<Band> Bands() { return {{0, 50}, {50, 90}, {90, 99}, {99, 100}}; }

void Calibrate(std::vector<Band>& bands, double confidence, bool right) {
  const long printed = std::lround(100 * confidence);
  for (Band& band : bands) {
    if (printed >= band.low && (printed < band.high || band.high == 100)) {
      ++band.count;
      band.right += right ? 1 : 0;
      band.printed += static_cast<double>(printed);
      return;
    }
  }
}

Tally Measure(const Language& language, int length, int trials, std::mt19937_64& random,
              std::vector<Band>& bands) {
  Tally tally;
  for (int trial = 0; trial < trials; ++trial) {
    const std::string stretch = Stretch(language.text, length, random);
    const int shift = 1 + static_cast<int>(random() % 255);
    const std::string shiftedFile = Shifted(stretch, shift);
    const std::string file = Loaded(shiftedFile);
    const int answer = ShiftLabel(-shift);

    ShiftGuess guess;
    guess.Add(file);
    const std::vector<Candidate> ranked = guess.Rank();
    ++tally.trials;
    tally.right += ranked.front().shift == answer ? 1 : 0;
    tally.confidence += ranked.front().confidence;
    Calibrate(bands, ranked.front().confidence, ranked.front().shift == answer);

    const std::size_t at = random() % (stretch.size() - kCribBytes + 1);
    CribSearch crib(stretch.substr(at, kCribBytes));
    crib.Add(shiftedFile);
    const std::vector<Candidate> withCrib = guess.Rank(&crib);
    tally.rightWithCrib += !withCrib.empty() && withCrib.front().shift == answer ? 1 : 0;
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: guess_accuracy SAMPLES_FOLDER [--trials N]\n";
    return 2;
  }
  const fs::path folder = argv[1];
  const int trials = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 2000;
  const std::vector<Language> languages = {
      {"en", Slurp(folder / "en.txt"), false}, {"de", Slurp(folder / "de.txt"), false},
      {"fr", Slurp(folder / "fr.txt"), false}, {"es", Slurp(folder / "es.txt"), false},
      {"ru", Slurp(folder / "ru.txt"), true},  {"uk", Slurp(folder / "uk.txt"), true}};
  std::mt19937_64 random(20261222);

  bool allMet = true;
  std::vector<Band> bands = Bands();
  std::printf("| language | bytes | right  | target | with crib | confidence |      |\n");
  std::printf("|----------|-------|--------|--------|-----------|------------|------|\n");
  for (const Language& language : languages) {
    if (language.text.size() < 256) {
      std::cerr << "no samples for " << language.name << " in " << folder << "\n";
      return 1;
    }
    for (const int length : kLengths) {
      const Tally tally = Measure(language, length, trials, random, bands);
      const double right = static_cast<double>(tally.right) / tally.trials;
      const double target = Target(language.cyrillic, length);
      const double rightWithCrib = static_cast<double>(tally.rightWithCrib) / tally.trials;
      const bool met = right >= target && rightWithCrib >= kCribTarget;
      allMet = allMet && met;
      const std::string shownTarget = target > 0 ? std::to_string(target).substr(0, 5) : "-";
      std::printf("| %-8s | %5d | %6.4f | %6s | %9.4f | %10.4f | %-4s |\n", language.name.c_str(),
                  length, right, shownTarget.c_str(), rightWithCrib,
                  tally.confidence / tally.trials, met ? "met" : "MISS");
    }
  }
  std::printf(
      "\n%d stretches per row; confidence is the mean the guess gave its first "
      "candidate.\n",
      trials);
  std::printf("\n| printed  | first candidates | mean printed | share right |\n");
  std::printf("|----------|------------------|--------------|-------------|\n");
  for (const Band& band : bands) {
    std::printf("| %3d-%-3d%% | %16d | %11.1f%% | %10.2f%% |\n", band.low, band.high, band.count,
                band.count > 0 ? band.printed / band.count : 0.0,
                band.count > 0 ? 100.0 * band.right / band.count : 0.0);
  }
  return allMet ? 0 : 1;
}
