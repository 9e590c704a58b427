// Guesses the shift under which a text reads as written language, in any of the
// languages of the tables. The text arrives a piece at a time and is seen once: what
// the ranking needs is counted as it passes (each byte pair), so a text of any length
// costs one pass and a fixed amount of memory, as its crib search does beside it. A
// short text, whose pairs say too little, is also kept whole and scored by runs of
// three bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "guess/crib_search.h"
#include "guess/encodings.h"
#include "guess/no_language.h"

// Shifts are taken modulo 256 and named as quillrot's sweep labels its sections, from
// -127 to 128: the sections -128 and 128 hold the same bytes and are one candidate.
int ShiftLabel(int shift);

struct Candidate {
  int shift;  // the shift that turns the text into this candidate, from -127 to 128
  // How likely this shift is the right one, from 0 to 1, against the other candidates
  // and against the text being in no language the guess knows (random bytes, say),
  // so that the confidences of all candidates add up to at most 1.
  double confidence;
  // The encoding the text reads best in under this shift.
  const Encoding* encoding = &Utf8Encoding();
};

// The constants of the search and the ranking, of the readings, the models' look-up and
// the alternatives, in a fixed order: what the calibration is fitted with besides the
// tables, and which its digest covers.
std::vector<double> RankingConstants();

class ShiftGuess {
 public:
  // Takes the next piece of the text.
  void Add(std::string_view piece);

  // The candidates, best first: every shift that makes a different text and, when a
  // crib search is given, under which the text it searched contains the crib. Empty
  // when no shift passes the crib. An empty text makes the same text under every
  // shift: its one candidate is 0, or with a crib search, the shifts that pass it, in
  // ascending order. The figures are calibrated, or with Figures::kAsModelled the
  // chances as the models give them, which the calibration is fitted to, before
  // shifts in capitals share theirs with those in small letters.
  enum class Figures { kCalibrated, kAsModelled };
  std::vector<Candidate> Rank(const CribSearch* crib = nullptr,
                              Figures figures = Figures::kCalibrated) const;

  // The readings the models scored in full, each a shift (0 to 255) and an encoding:
  // those the pruning kept. The others were scored by one model at most, or by none
  // and taken to read no better than the worst reading scored.
  std::vector<std::pair<int, const Encoding*>> ReadingsScored() const;

  // True when the text so far settles the ranking as it is printed, so that a reader
  // without a crib may stop: it is a mebibyte or more long and gave its first
  // candidate 100% to the nearest percent when it first got that long, at which
  // point Add ranked it once.
  bool Settled() const { return settled_; }

 private:
  // How well the text reads under each shift (0 to 255), as a log-likelihood, in the
  // encoding and the model it reads best in.
  struct ShiftScores {
    std::array<double, 256> logChance;
    std::array<const Encoding*, 256> encoding;
    // True when a long text was scored by its start alone, as it is when it reads
    // best in an encoding other than UTF-8.
    bool byStart = false;
    // Of a long text read by its pairs in which one byte holds more than half: the
    // log-chance of that byte where it stands, as the models that read the text best
    // read it, with random bytes for all the others.
    double oneByteAmongRandom = -std::numeric_limits<double>::infinity();
    // The readings scored in full, as ReadingsScored gives them.
    std::vector<std::pair<int, const Encoding*>> scored;
  };

  void CountPairs(std::string_view piece);
  // What it costs does not grow with the number of models but for a few sums.
  ShiftScores Scores() const;
  // How often each byte occurs in the text scored: the start of a long text when
  // `byStart`, else of a long one the second byte of each pair counted and its first.
  std::array<double, 256> ByteCounts(bool byStart) const;
  // Where a shift gives capitals and the shift 32 above it the same letters small, or
  // the shift 128 above it the same letters in a code page whose letters are Latin at
  // 128 (KOI8's Cyrillic), both read equally well to anyone who cannot see the case or
  // the script meant: their weights are shared so that neither keeps much more than
  // the other would, unless one of them reads far worse than the other all the same.
  // Letters alone come first in small letters.
  static void ShareBetweenCases(const std::vector<int>& shifts, const ShiftScores& scores,
                                const std::array<double, 256>& counts,
                                std::array<double, 256>& weights);

  // The count of each pair, by its first byte times 256 plus its second. Fresh memory
  // from calloc is zero already, and the pages of pairs a text never holds are never
  // touched: zeroing all 512 KiB cost a short text more than scoring it.
  struct FreeCounts {
    void operator()(std::uint64_t* counts) const { std::free(counts); }
  };
  using PairCounts = std::unique_ptr<std::uint64_t[], FreeCounts>;
  static PairCounts ZeroPairCounts();

  PairCounts pairCounts_ = ZeroPairCounts();
  // Each pair the text holds, once, in the order they first came: written text holds a
  // few thousand of the 65536, and the scoring need not look at the others.
  std::vector<std::uint16_t> pairsHeld_;
  std::uint64_t length_ = 0;   // of the text so far
  std::uint64_t counted_ = 0;  // how many of its pairs were counted
  int firstByte_ = -1;         // -1 until the text has a byte
  unsigned char lastByte_ = 0;
  std::string shortText_;  // the start of the text
  bool settled_ = false;
};
