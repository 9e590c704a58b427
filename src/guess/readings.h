// The readings of a text: the text under one shift, in one encoding, as the models
// read it, with the bytes that loading dropped (the one the file's shift made an LF)
// put back where that reads better; and the readings in the other encodings worth
// scoring, chosen by the text's head.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "guess/encodings.h"
#include "guess/models.h"

inline constexpr int kShifts = 256;

// `pair`, its first byte times 256 plus its second, with both bytes raised by `shift`.
inline std::size_t ShiftedPair(std::size_t pair, int shift) {
  const std::size_t first = ((pair >> 8) + static_cast<std::size_t>(shift)) & 0xff;
  const std::size_t second = (pair + static_cast<std::size_t>(shift)) & 0xff;
  return first << 8 | second;
}

// The byte that loading took out of the text wherever the text, under `shift`, held
// it: the one the file's shift had turned into an LF.
inline unsigned char LostByte(int shift) { return static_cast<unsigned char>('\n' + shift); }

// The bytes of UTF-8 that start a character of two to four bytes, and that continue one.
inline bool IsLead(unsigned byte) { return byte >= 0xc2 && byte <= 0xf4; }
inline bool IsContinuation(unsigned byte) { return byte >= 0x80 && byte <= 0xbf; }

// The text under `shift`, read in `encoding`, as the models read it: UTF-8. Where
// loading took out UTF-8 lead or continuation bytes, the text as it reads with them put
// back, when that reads better as any language.
std::string Reading(std::string_view text, int shift, const Encoding& encoding);

// True when Reading reads `text` under `shift` in `encoding`, UTF-16, as a text whose
// letters all lost their high byte, the byte loading took out; false for every other
// reading.
bool LettersLostTheirHighByte(std::string_view text, int shift, const Encoding& encoding);

// The pairs of a text, each with how often it occurs.
using PairList = std::vector<std::pair<std::size_t, Score>>;

// The text of `pairs`, which begins with `firstByte`, under `shift`, as `byteCost` and
// `pairCost` score its first byte and each pair.
// Where loading took out a lead byte, a continuation byte follows a byte that no
// character continues: the lead read in between fits the text better. What that takes
// off the score of `pairs` under `shift`, as `pairCost` scores a pair.
template <typename PairCostOf>
Score LostLeadTakesOff(const PairList& pairs, int shift, PairCostOf pairCost) {
  const unsigned lead = LostByte(shift);
  Score score = 0;
  if (!IsLead(lead)) {
    return score;
  }
  for (const auto& [pair, count] : pairs) {
    const std::size_t shifted = ShiftedPair(pair, shift);
    const std::size_t first = shifted >> 8;
    const std::size_t second = shifted & 0xff;
    if (IsContinuation(static_cast<unsigned>(second)) && !IsLead(static_cast<unsigned>(first))) {
      const Score through = pairCost(first << 8 | lead) + pairCost(lead << 8 | second);
      score += count * std::max<Score>(0, pairCost(shifted) - through);
    }
  }
  return score;
}

template <typename ByteCostOf, typename PairCostOf>
Score PairScore(const PairList& pairs, std::size_t firstByte, int shift, ByteCostOf byteCost,
                PairCostOf pairCost) {
  Score score = byteCost((firstByte + static_cast<std::size_t>(shift)) & 0xff);
  for (const auto& [pair, count] : pairs) {
    score += count * pairCost(ShiftedPair(pair, shift));
  }
  return score - LostLeadTakesOff(pairs, shift, pairCost);
}

// PairScore in the pooled table under every shift, 0 to 255. A text that holds most of
// the 65,536 pairs is scored by the diagonals of its table of counts, a pair (x, x + d)
// staying on diagonal d under every shift, which gives the same scores in a fraction
// of the time.
std::array<Score, 256> PooledPairScores(const PairList& pairs, std::size_t firstByte);

// The text of `pairs` under `shift` as UTF-8, scored by its pairs in the model it
// reads best in, and that model.
std::pair<Score, const LanguageModel*> BestPairReading(const PairList& pairs, std::size_t firstByte,
                                                       int shift);

// How much better than random bytes `model` reads, in nats, the pairs of `pairs` under
// `shift` whose second byte, as written, is not `dominant`.
double OthersOverRandom(const PairList& pairs, int shift, const LanguageModel& model,
                        std::size_t dominant);

// How likely a text is in each encoding before it is read: UTF-8 as likely as all the
// others together.
double EncodingPrior(const Encoding& encoding);

struct Scored {
  int shift;
  const Encoding* encoding;
  Score score;
};

inline bool ReadsBetter(const Scored& a, const Scored& b) { return a.score < b.score; }

// The 32 bytes of `text` that hold the most different bytes, the first such: a text
// may begin with a run of spaces or a line of dashes, which reads alike under many
// encodings. An even number of bytes into the text, so that UTF-16 keeps its step.
std::string_view Telling(std::string_view text);

// The readings of the other encodings whose heads read best as any language, at most
// 64 and those under the shift that takes out the spaces, leaving out those that read
// as UTF-8 does or as an encoding before.
std::vector<Scored> OtherReadings(std::string_view text);

// The constants of the readings, in a fixed order, for the digest of what the
// calibration was fitted with.
std::vector<double> ReadingConstants();
