#include "guess/ranking.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <optional>

#include "guess/calibration.h"
#include "guess/generated/tables.h"
#include "guess/letter_case.h"

namespace {

constexpr int kShifts = 256;
constexpr std::size_t kPairs = 256 * 256;

std::size_t ShiftedPair(std::size_t pair, int shift) {
  const std::size_t first = ((pair >> 8) + static_cast<std::size_t>(shift)) & 0xff;
  const std::size_t second = (pair + static_cast<std::size_t>(shift)) & 0xff;
  return first << 8 | second;
}

// Up to this many bytes, a text is scored by its runs of three bytes, which tell
// languages apart from look-alikes far better than pairs where there are few of them.
constexpr std::uint64_t kShortText = 512;

// Of a long text, the pairs of the first mebibyte are all counted, and after that those
// of one window in sixteen: some 16 million pairs of a 256 MiB file.
constexpr std::uint64_t kCountedWhole = std::uint64_t{1} << 20;
constexpr std::uint64_t kWindow = std::uint64_t{1} << 16;
constexpr std::uint64_t kWindowsPerCounted = 16;

}  // namespace

int ShiftLabel(int shift) {
  const int byteShift = ((shift % kShifts) + kShifts) % kShifts;
  return byteShift <= 128 ? byteShift : byteShift - kShifts;
}

void ShiftGuess::Add(std::string_view piece) {
  if (piece.empty()) {
    return;
  }
  if (length_ <= kShortText) {
    shortText_ += piece.substr(0, kShortText + 1 - length_);
  }
  if (firstByte_ < 0) {
    firstByte_ = static_cast<unsigned char>(piece[0]);
    lastByte_ = static_cast<unsigned char>(piece[0]);
    piece.remove_prefix(1);
    length_ = 1;
  }
  // Past the first stretch of a long text, one window in so many is counted: counting
  // takes most of the time a large text costs, and millions of pairs settle the
  // ranking long before.
  while (!piece.empty()) {
    const std::uint64_t window = length_ / kWindow;
    const auto inWindow = static_cast<std::size_t>(
        std::min<std::uint64_t>(piece.size(), (window + 1) * kWindow - length_));
    const std::string_view part = piece.substr(0, inWindow);
    if (length_ < kCountedWhole || window % kWindowsPerCounted == 0) {
      CountPairs(part);
    }
    lastByte_ = static_cast<unsigned char>(part.back());
    length_ += part.size();
    piece.remove_prefix(part.size());
  }
}

ShiftGuess::PairCounts ShiftGuess::ZeroPairCounts() {
  PairCounts counts(static_cast<std::uint64_t*>(std::calloc(kPairs, sizeof(std::uint64_t))));
  if (counts == nullptr) {
    throw std::bad_alloc();
  }
  return counts;
}

void ShiftGuess::CountPairs(std::string_view piece) {
  std::size_t previous = lastByte_;
  for (const char next : piece) {
    const auto byte = static_cast<unsigned char>(next);
    const std::size_t pair = previous << 8 | byte;
    if (pairCounts_[pair]++ == 0) {
      pairsHeld_.push_back(static_cast<std::uint16_t>(pair));
    }
    previous = byte;
  }
  counted_ += piece.size();
}

namespace {

// The byte that loading took out of the text wherever the text, under `shift`, held
// it: the one the file's shift had turned into an LF.
unsigned char LostByte(int shift) { return static_cast<unsigned char>('\n' + shift); }

bool IsLead(unsigned byte) { return byte >= 0xc2 && byte <= 0xf4; }
bool IsContinuation(unsigned byte) { return byte >= 0x80 && byte <= 0xbf; }

std::size_t SequenceLength(unsigned lead) { return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4; }

// `text` with `lead` put back before each continuation byte that continues nothing, as
// the text was before loading took out every `lead` in it.
void PutLeadsBack(std::string_view text, unsigned char lead, std::string& out) {
  out.clear();
  std::size_t expected = 0;  // continuation bytes still to come in this character
  for (const char next : text) {
    const auto byte = static_cast<unsigned char>(next);
    if (IsContinuation(byte) && expected == 0) {
      out += static_cast<char>(lead);
      expected = SequenceLength(lead) - 1;
    }
    if (IsContinuation(byte)) {
      --expected;
    } else {
      expected = IsLead(byte) ? SequenceLength(byte) - 1 : 0;
    }
    out += next;
  }
}

// Where a character of three or four bytes lost a continuation byte, whether it
// stood right after the lead byte, as the byte all letters of a script share does in
// Georgian or Devanagari, or at the character's end.
enum class PutBack { kAtEnd, kAfterLead };

// `text` with `continuation` put back wherever a character is short of the
// continuation bytes its lead byte calls for, as the text was before loading took out
// every `continuation` in it, at the place `where` says.
void PutContinuationsBack(std::string_view text, unsigned char continuation, PutBack where,
                          std::string& out) {
  out.clear();
  std::size_t expected = 0;  // continuation bytes still to come in this character
  std::size_t leadAt = 0;    // where in `out` the character's lead byte stands
  const auto putBack = [&] {
    if (expected > 0 && where == PutBack::kAfterLead) {
      out.insert(leadAt + 1, expected, static_cast<char>(continuation));
    } else {
      out.append(expected, static_cast<char>(continuation));
    }
  };
  for (const char next : text) {
    const auto byte = static_cast<unsigned char>(next);
    if (IsContinuation(byte)) {
      expected -= expected > 0 ? 1 : 0;
    } else {
      putBack();
      expected = IsLead(byte) ? SequenceLength(byte) - 1 : 0;
      leadAt = out.size();
    }
    out += next;
  }
  putBack();
}

// A score: a sum of the tables' costs, which are negative log-chances times
// kCostScale. Being integers, they add up the same in any order and on any machine;
// lower is likelier.
using Score = std::int64_t;

int PairCost(const LanguageModel& model, std::size_t pair) {
  const std::size_t first = pair >> 8;
  const std::size_t second = pair & 0xff;
  const std::size_t row = model.rowOf[first];
  if (row != 255) {
    return model.pairRows[row << 8 | second];
  }
  return model.pairUnseen[first] + model.bytes[second];
}

// The hashing the table maker uses (tools/make-guess-tables).
constexpr std::uint32_t kSlotMultiplier = 0x9e3779b1;
constexpr std::uint32_t kCheckMultiplier = 0x85ebca77;
constexpr std::uint32_t kContextKey = 1U << 24;

// The cost listed under `key` in the model's triple table, or -1 when none is.
int Listed(const LanguageModel& model, std::uint32_t key) {
  const std::size_t slots = model.tripleChecks.size();
  std::size_t at =
      static_cast<std::size_t>((static_cast<std::uint64_t>(key * kSlotMultiplier) * slots) >> 32);
  auto check = static_cast<std::uint16_t>((key * kCheckMultiplier) >> 16);
  check = check != 0 ? check : 1;
  for (;;) {
    const std::uint16_t found = model.tripleChecks[at];
    if (found == check) {
      return model.tripleCosts[at];
    }
    if (found == 0) {
      return -1;
    }
    at = at + 1 == slots ? 0 : at + 1;
  }
}

// `bytes` holds the three, the first highest.
int TripleCost(const LanguageModel& model, std::uint32_t bytes) {
  const int listed = Listed(model, bytes);
  if (listed >= 0) {
    return listed;
  }
  const int share = Listed(model, kContextKey | bytes >> 8);
  return (share >= 0 ? share : 0) + PairCost(model, bytes & 0xffff);
}

Score TripleScore(const LanguageModel& model, std::string_view text) {
  std::uint32_t last = 0;  // the last three bytes, the latest lowest
  Score score = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    last = (last << 8 | static_cast<unsigned char>(text[i])) & 0xffffff;
    if (i == 0) {
      score += model.bytes[last];
    } else if (i == 1) {
      score += PairCost(model, last);
    } else {
      score += TripleCost(model, last);
    }
  }
  return score;
}

// The cost of `byte` after `context`, the last two bytes of the `emitted` before it.
int NextCost(const LanguageModel& model, std::uint32_t context, std::size_t emitted,
             unsigned char byte) {
  const std::uint32_t triple = (context << 8 | byte) & 0xffffff;
  if (emitted == 0) {
    return model.bytes[byte];
  }
  return emitted == 1 ? PairCost(model, triple & 0xffff) : TripleCost(model, triple);
}

// The cost of either of two things happening, given the cost of each: the lower, less
// at most log 2 (less nothing once they are 3 nats apart, at the tables' precision).
Score CostOfEither(Score a, Score b) {
  static const std::array<Score, 64> kTakenOff = [] {
    std::array<Score, 64> takenOff{};
    for (std::size_t apart = 0; apart < takenOff.size(); ++apart) {
      takenOff[apart] =
          std::lround(kCostScale * std::log1p(std::exp(-static_cast<double>(apart) / kCostScale)));
    }
    return takenOff;
  }();
  const Score lower = std::min(a, b);
  const auto apart = static_cast<std::uint64_t>(std::max(a, b) - lower);
  return apart < kTakenOff.size() ? lower - kTakenOff[apart] : lower;
}

// The text scored as TripleScore does, but as the text it was before loading took out
// every `lost` in it: the chance of any of the texts that load to this one, which may
// hold `lost` before any byte, found one byte at a time. Each such text counts once, at
// its own chance, so a text reads no better for being given more of `lost`; taking the
// likeliest text alone read words whose spaces were lost better run together.
Score TripleScoreWithLost(const LanguageModel& model, std::string_view text, unsigned char lost) {
  struct Way {
    Score score;
    std::uint32_t context;  // the last two bytes, the latest lowest
    std::size_t emitted;
  };
  constexpr Score kNever = std::numeric_limits<Score>::max() / 4;
  // The texts so far, by whether `lost` stands before the latest byte. What the next
  // byte costs depends only on the last two, so the texts that end alike are summed as
  // one; those with `lost` are followed only while they might still count, as most
  // shifts lose a byte the text seldom holds anywhere.
  Way kept{0, 0, 0};
  Way putBack{kNever, 0, 0};
  constexpr auto kHopeless = static_cast<Score>(10 * kCostScale);
  for (const char next : text) {
    const auto byte = static_cast<unsigned char>(next);
    const auto keep = [&](const Way& from) {
      return from.score + NextCost(model, from.context, from.emitted, byte);
    };
    const auto putBackBefore = [&](const Way& from) {
      const std::uint32_t withLost = from.context << 8 | lost;
      return from.score + NextCost(model, from.context, from.emitted, lost) +
             NextCost(model, withLost, from.emitted + 1, byte);
    };
    const bool noneWithLost = putBack.score == kNever;
    const Way keeping{noneWithLost ? keep(kept) : CostOfEither(keep(kept), keep(putBack)),
                      (kept.context << 8 | byte) & 0xffff, kept.emitted + 1};
    const Way puttingBack{noneWithLost ? putBackBefore(kept)
                                       : CostOfEither(putBackBefore(kept), putBackBefore(putBack)),
                          (static_cast<std::uint32_t>(lost) << 8 | byte), kept.emitted + 2};
    kept = keeping;
    putBack = puttingBack;
    if (putBack.score > kept.score + kHopeless) {
      putBack.score = kNever;
    }
  }
  return putBack.score == kNever ? kept.score : CostOfEither(kept.score, putBack.score);
}

// The pairs of a text, each with how often it occurs.
using PairList = std::vector<std::pair<std::size_t, Score>>;

// The text of `pairs`, which begins with `firstByte`, under `shift`, as `byteCost` and
// `pairCost` score its first byte and each pair.
template <typename ByteCostOf, typename PairCostOf>
Score PairScore(const PairList& pairs, std::size_t firstByte, int shift, ByteCostOf byteCost,
                PairCostOf pairCost) {
  Score score = byteCost((firstByte + static_cast<std::size_t>(shift)) & 0xff);
  for (const auto& [pair, count] : pairs) {
    score += count * pairCost(ShiftedPair(pair, shift));
  }
  // Where loading took out a lead byte, a continuation byte follows a byte that no
  // character continues: the lead read in between fits the text better.
  const unsigned lead = LostByte(shift);
  if (!IsLead(lead)) {
    return score;
  }
  for (const auto& [pair, count] : pairs) {
    const std::size_t shifted = ShiftedPair(pair, shift);
    const std::size_t first = shifted >> 8;
    const std::size_t second = shifted & 0xff;
    if (IsContinuation(static_cast<unsigned>(second)) && !IsLead(static_cast<unsigned>(first))) {
      const Score through = pairCost(first << 8 | lead) + pairCost(lead << 8 | second);
      score -= count * std::max<Score>(0, pairCost(shifted) - through);
    }
  }
  return score;
}

int PooledByte(std::size_t byte) { return kPooledBytes[byte]; }
int PooledPair(std::size_t pair) { return kPooledPairs[pair]; }

Score PooledScore(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  Score score = PooledByte(static_cast<unsigned char>(text[0]));
  for (std::size_t i = 1; i < text.size(); ++i) {
    score += PooledPair(static_cast<std::size_t>(static_cast<unsigned char>(text[i - 1])) << 8 |
                        static_cast<unsigned char>(text[i]));
  }
  return score;
}

// What a text in capitals alone costs on top of the same text in small letters: about
// one text in thirty is written so, in headings and warnings.
constexpr Score kInCapitalsCost = static_cast<Score>(3.4 * kCostScale);

// The pooled score of `text`, or for a text in capitals alone, which the tables hold too
// seldom to tell from garbage, of the same text in `small` letters, its InSmallLetters.
Score PooledScoreAsRead(std::string_view text, const std::optional<std::string>& small) {
  const Score asWritten = PooledScore(text);
  return small ? std::min(asWritten, PooledScore(*small) + kInCapitalsCost) : asWritten;
}

Score PooledScoreAsRead(std::string_view text) {
  return PooledScoreAsRead(text, InSmallLetters(text));
}

// The text under `shift`, read in `encoding`, as the models read it: UTF-8. Where
// loading took out UTF-8 lead or continuation bytes, the text as it reads with them put
// back, when that reads better as any language.
std::string Reading(std::string_view text, int shift, const Encoding& encoding) {
  std::string shifted(text);
  for (char& byte : shifted) {
    byte = static_cast<char>(byte + shift);
  }
  const unsigned char lost = LostByte(shift);
  if (encoding.kind != EncodingKind::kUtf8) {
    std::string read;
    AppendAsUtf8(encoding, shifted, lost, read);
    return read;
  }
  std::string repaired;
  Score repairedScore = 0;
  if (IsLead(lost)) {
    PutLeadsBack(shifted, lost, repaired);
    repairedScore = PooledScoreAsRead(repaired);
  } else if (IsContinuation(lost)) {
    PutContinuationsBack(shifted, lost, PutBack::kAtEnd, repaired);
    repairedScore = PooledScoreAsRead(repaired);
    std::string afterLead;
    PutContinuationsBack(shifted, lost, PutBack::kAfterLead, afterLead);
    if (afterLead != repaired) {
      const Score afterLeadScore = PooledScoreAsRead(afterLead);
      if (afterLeadScore < repairedScore) {
        repaired = std::move(afterLead);
        repairedScore = afterLeadScore;
      }
    }
  } else {
    return shifted;
  }
  return repairedScore < PooledScoreAsRead(shifted) ? repaired : shifted;
}

// How many models score a reading, those that fit it best on a first look. The
// models of one script part early, so a few are enough, and what a reading costs does
// not grow with the models. A long text, scored by its pairs, is scored in the models
// that fit its bytes best; a short one, scored by its runs of three bytes, in more, that
// fit its pairs best: the bytes of a word or two fit a dozen languages about as well,
// and its own was often not among the first five.
constexpr std::size_t kModelsPerLongReading = 5;
constexpr std::size_t kModelsPerShortReading = 12;
using Models = std::array<const LanguageModel*, kModelsPerShortReading>;

// What reading a text with `model` costs beforehand: texts are written in the
// alphabets of Europe, in Chinese, Japanese and Korean, and in code far more often
// than in the other scripts, and a reading in one of those would otherwise win over
// a text in capitals, which the models see seldom.
Score ModelCost(const LanguageModel& model) {
  constexpr Score kRareScript = static_cast<Score>(3 * kCostScale);
  return model.kind == ModelKind::kScript ? kRareScript : 0;
}

// The `wanted` models that `fit`, by each model's place in kModels, scores lowest, best
// first; null after the last when there are fewer.
template <typename Fit>
Models BestFitting(std::size_t wanted, Fit fit) {
  std::vector<std::pair<Score, std::size_t>> fits;
  for (std::size_t i = 0; i < kModelCount; ++i) {
    fits.emplace_back(fit(kModels[i]), i);
  }
  const std::size_t kept = std::min({wanted, fits.size(), kModelsPerShortReading});
  std::partial_sort(fits.begin(), fits.begin() + static_cast<std::ptrdiff_t>(kept), fits.end());
  Models models{};
  for (std::size_t i = 0; i < kept; ++i) {
    models[i] = &kModels[fits[i].second];
  }
  return models;
}

// The `wanted` models that fit `counts`, how often each byte occurs in a text, best.
Models ModelsForBytes(const std::array<Score, 256>& counts, std::size_t wanted) {
  std::vector<std::size_t> present;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (counts[byte] != 0) {
      present.push_back(byte);
    }
  }
  return BestFitting(wanted, [&](const LanguageModel& model) {
    Score cost = 0;
    for (const std::size_t byte : present) {
      cost += counts[byte] * model.bytes[byte];
    }
    return cost;
  });
}

// How many of a text's first pairs choose the models it is scored in: enough to tell
// the languages apart, and a longer start costs no more.
constexpr std::size_t kPairsFitted = 64;

// The `wanted` models that fit the first pairs of `text` best, with what each costs
// beforehand.
Models ModelsForPairs(std::string_view text, std::size_t wanted) {
  std::array<std::size_t, kPairsFitted> pairs{};
  const std::size_t count = text.empty() ? 0 : std::min(text.size() - 1, kPairsFitted);
  for (std::size_t at = 0; at < count; ++at) {
    pairs[at] = static_cast<std::size_t>(static_cast<unsigned char>(text[at])) << 8 |
                static_cast<unsigned char>(text[at + 1]);
  }
  return BestFitting(wanted, [&](const LanguageModel& model) {
    Score cost = ModelCost(model);
    for (std::size_t at = 0; at < count; ++at) {
      cost += PairCost(model, pairs[at]);
    }
    return cost;
  });
}

// How closely a reading is scored: in all the models that fit it (kWhole); in the one
// model that fits its pairs best, for a first sifting (kSifting); or in the one that fits
// its bytes best, the cheapest look, for the head of a long text that has only to be
// told from its readings in other encodings (kGlance).
enum class Look { kWhole, kSifting, kGlance };

Models ModelsToLook(std::string_view text, Look look) {
  if (look != Look::kGlance) {
    return ModelsForPairs(text, look == Look::kWhole ? kModelsPerShortReading : 1);
  }
  std::array<Score, 256> counts{};
  for (const char byte : text) {
    ++counts[static_cast<unsigned char>(byte)];
  }
  return ModelsForBytes(counts, 1);
}

// The reading scored by runs of three bytes in the model it reads best in, or for a
// text in capitals alone, as the same text in small letters; with kWhole, where loading
// took out `lost`, a letter, a digit, a sign or a space, as the text read with it put
// back where that reads better. A look short of kWhole gives a score no better than the
// whole one.
Score BestTripleScore(std::string_view reading, std::optional<unsigned char> lost, Look look) {
  const auto inModels = [look](std::string_view text, std::optional<unsigned char> putBack) {
    std::array<Score, kModelsPerShortReading> scores{};
    std::size_t scored = 0;
    for (const LanguageModel* model : ModelsToLook(text, look)) {
      if (model == nullptr) {
        break;
      }
      const Score score = putBack && look == Look::kWhole
                              ? TripleScoreWithLost(*model, text, *putBack)
                              : TripleScore(*model, text);
      scores[scored++] = score + ModelCost(*model);
    }
    const Score best = *std::min_element(scores.begin(), scores.begin() + scored);
    if (look != Look::kWhole) {
      return best;
    }
    // A whole look reads the text in every language it may be in: the chance of all of
    // them together, not of the best alone, so that a word that reads as Russian and as
    // Ukrainian is not lost to one that reads as Greek alone.
    double together = 0;
    for (std::size_t i = 0; i < scored; ++i) {
      together += std::exp(-static_cast<double>(scores[i] - best) / kCostScale);
    }
    return best - static_cast<Score>(std::lround(std::log(together) * kCostScale));
  };
  const Score asWritten = inModels(reading, lost);
  // The small letters are scored in the models that fit them, not the capitals, and
  // with a lost capital put back small.
  const std::optional<std::string> small = InSmallLetters(reading);
  if (!small) {
    return asWritten;
  }
  const std::optional<unsigned char> lostSmall =
      lost && *lost >= 'A' && *lost <= 'Z' ? std::optional<unsigned char>(*lost + 32) : lost;
  return std::min(asWritten, inModels(*small, lostSmall) + kInCapitalsCost);
}

// The text of `pairs` under `shift` as UTF-8, scored by its pairs in the model it
// reads best in, and that model.
std::pair<Score, const LanguageModel*> BestPairReading(const PairList& pairs, std::size_t firstByte,
                                                       int shift) {
  std::array<Score, 256> counts{};
  ++counts[(firstByte + static_cast<std::size_t>(shift)) & 0xff];
  for (const auto& [pair, count] : pairs) {
    counts[ShiftedPair(pair, shift) & 0xff] += count;
  }
  std::pair<Score, const LanguageModel*> best = {std::numeric_limits<Score>::max(), nullptr};
  for (const LanguageModel* model : ModelsForBytes(counts, kModelsPerLongReading)) {
    if (model == nullptr) {
      break;
    }
    const auto byteCost = [model](std::size_t byte) {
      return static_cast<int>(model->bytes[byte]);
    };
    const auto pairCost = [model](std::size_t pair) { return PairCost(*model, pair); };
    const Score score = PairScore(pairs, firstByte, shift, byteCost, pairCost) + ModelCost(*model);
    if (score < best.first) {
      best = {score, model};
    }
  }
  return best;
}

// How much better than random bytes `model` reads, in nats, the pairs of `pairs` under
// `shift` whose second byte, as written, is not `dominant`.
double OthersOverRandom(const PairList& pairs, int shift, const LanguageModel& model,
                        std::size_t dominant) {
  double over = 0;
  for (const auto& [pair, count] : pairs) {
    if ((pair & 0xff) != dominant) {
      over += static_cast<double>(count) *
              (std::log(255.0) -
               static_cast<double>(PairCost(model, ShiftedPair(pair, shift))) / kCostScale);
    }
  }
  return over;
}

// The byte that `counts` counts most often, when it holds more than half of them.
std::optional<std::size_t> MostCommonOfMost(const std::array<double, 256>& counts) {
  const auto most = std::max_element(counts.begin(), counts.end());
  const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
  if (*most <= total / 2) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(most - counts.begin());
}

// How many shifts, those that read best as any language, are scored by the models:
// right and wrong shifts part long before the models do. The shifts of UTF-8 are
// chosen by the whole text; those of the other encodings, together, by its head.
constexpr std::size_t kUtf8Shifts = 16;
// And beyond those, of a short text, how many of the best under which it is in capitals.
constexpr std::size_t kCapitalsShifts = 2;
// Of a long text, whose pairs are many, fewer part the right shift from the rest.
constexpr std::size_t kLongTextShifts = 4;
// How many of the other readings, those whose heads read best as any language, a long
// text's head is compared in before it is read as UTF-8.
constexpr std::size_t kComparedReadings = 4;
// How many of them are sifted in a model. The pooled pairs read Cyrillic capitals
// mixed at random better than a word in Greek, so at 32 a short Greek text was often
// left out before the models saw it.
constexpr std::size_t kOtherReadings = 64;
constexpr std::size_t kHeadBytes = 32;
// How many byte values the high bytes of a UTF-16 text in one script keep to, most of
// the time: one for Latin or Cyrillic, two for much of Chinese.
constexpr std::ptrdiff_t kHighBytesOfAScript = 2;
// How many of those, the best when sifted, are scored by all the models they fit.
constexpr std::size_t kWholeReadings = 8;

// How likely a text is in each encoding before it is read: UTF-8 as likely as all the
// others together.
double EncodingPrior(const Encoding& encoding) {
  const auto others = static_cast<double>(Encodings().size() - 1);
  return encoding.kind == EncodingKind::kUtf8 ? 0.5 : 0.5 / others;
}

// The shifts in the order `scores` ranks them, lowest first; equal ones in the order
// 0, 1, ..., 255.
std::array<int, 256> ByScore(const std::array<Score, 256>& scores) {
  std::array<int, 256> order{};
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&scores](int a, int b) { return scores[a] < scores[b]; });
  return order;
}

// A reading is scored by the best of `models` models, or a short one by all of them
// together, each as likely beforehand as the others: this much of a log-chance is taken
// off for that, which keeps a text in no language from reading better for the models.
double LookedElsewhere(std::size_t models) { return std::log(static_cast<double>(models)); }

struct Scored {
  int shift;
  const Encoding* encoding;
  Score score;
};

bool ReadsBetter(const Scored& a, const Scored& b) { return a.score < b.score; }

// The kHeadBytes of `text` that hold the most different bytes, the first such: a text
// may begin with a run of spaces or a line of dashes, which reads alike under many
// encodings. An even number of bytes into the text, so that UTF-16 keeps its step.
std::string_view Telling(std::string_view text) {
  if (text.size() <= kHeadBytes) {
    return text;
  }
  std::array<std::size_t, 256> counts{};
  std::size_t different = 0;
  for (std::size_t i = 0; i < kHeadBytes; ++i) {
    different += counts[static_cast<unsigned char>(text[i])]++ == 0 ? 1 : 0;
  }
  std::size_t best = 0;
  std::size_t mostDifferent = different;
  for (std::size_t at = 1; at + kHeadBytes <= text.size(); ++at) {
    different -= --counts[static_cast<unsigned char>(text[at - 1])] == 0 ? 1 : 0;
    different += counts[static_cast<unsigned char>(text[at + kHeadBytes - 1])]++ == 0 ? 1 : 0;
    if (at % 2 == 0 && different > mostDifferent) {
      best = at;
      mostDifferent = different;
    }
  }
  return text.substr(best, kHeadBytes);
}

// True when `text` may be UTF-16: at the even places or at the odd ones, where the
// high bytes of its code units stand, a few byte values make up most of it, as a
// script's high byte does whatever the shift. Text in one byte a character spreads
// over many at both.
bool MayBeUtf16(std::string_view text) {
  std::array<std::array<std::size_t, 256>, 2> counts{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    ++counts[i % 2][static_cast<unsigned char>(text[i])];
  }
  for (std::array<std::size_t, 256>& atParity : counts) {
    const std::size_t total = std::accumulate(atParity.begin(), atParity.end(), std::size_t{0});
    std::partial_sort(atParity.begin(), atParity.begin() + kHighBytesOfAScript, atParity.end(),
                      std::greater<>());
    const std::size_t few =
        std::accumulate(atParity.begin(), atParity.begin() + kHighBytesOfAScript, std::size_t{0});
    if (total > 0 && 2 * few >= total) {
      return true;
    }
  }
  return false;
}

// How a code page reads a byte, as far as the pooled pairs score it: the first and
// the last byte of its character's UTF-8, and the cost of the pairs in between.
struct ReadByte {
  unsigned char first;
  unsigned char last;
  std::uint16_t within;  // of at most two pairs
};

// What OtherReadings needs of a code page, made once for each: how it reads each byte,
// as written and in small letters, the case of each, and the bytes above 0x7f that it
// reads otherwise than each code page before it.
struct CodePage {
  std::array<ReadByte, 256> reads;
  std::array<ReadByte, 256> smallReads;
  std::array<Case, 256> cases;
  std::bitset<128> smallAbove;           // the bytes above 0x7f read as small letters, less 0x80
  std::vector<std::bitset<128>> unlike;  // by the other page's place in Encodings()
};

// Of the pairs within a character, the share a code page's head is charged. The
// pooled pairs take the best chance any model gives a pair, which flatters Latin
// letters, one byte each and read by some thirty models, over the letters of a script
// in two bytes, whose pair within is read by a few: at the full cost, the right
// reading of a short Greek text was often sifted out before the models saw it.
constexpr int kWithinShareNumerator = 3;
constexpr int kWithinShareDenominator = 4;

ReadByte ReadOf(std::string_view character) {
  const auto byteAt = [character](std::size_t at) {
    return static_cast<unsigned char>(character[at]);
  };
  int within = 0;
  for (std::size_t at = 1; at < character.size(); ++at) {
    within += PooledPair(static_cast<std::size_t>(byteAt(at - 1)) << 8 | byteAt(at));
  }
  within = within * kWithinShareNumerator / kWithinShareDenominator;
  return {byteAt(0), byteAt(character.size() - 1), static_cast<std::uint16_t>(within)};
}

// How `encoding`, a code page, reads each byte, as written and in small letters.
void ReadBytes(const Encoding& encoding, CodePage& page) {
  const std::array<Utf8Of, 128>& upper = UpperInUtf8(encoding);
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const char ascii = static_cast<char>(byte);
    const std::string_view character =
        byte < 0x80 ? std::string_view(&ascii, 1)
                    : std::string_view(upper[byte - 0x80].bytes.data(), upper[byte - 0x80].size);
    const Letter letter = FirstLetter(character);
    page.reads[byte] = ReadOf(character);
    page.cases[byte] = letter.letterCase;
    if (byte >= 0x80 && letter.letterCase == Case::kSmall) {
      page.smallAbove.set(byte - 0x80);
    }
    page.smallReads[byte] = letter.letterCase == Case::kCapital
                                ? ReadOf(std::string_view(letter.small.data(), letter.size))
                                : page.reads[byte];
  }
}

// By each encoding's place in Encodings(); empty but for the code pages.
const std::vector<CodePage>& CodePages() {
  static const std::vector<CodePage> pages = [] {
    const std::span<const Encoding> encodings = Encodings();
    std::vector<CodePage> made(encodings.size());
    for (std::size_t i = 0; i < encodings.size(); ++i) {
      if (encodings[i].kind != EncodingKind::kSingleByte) {
        continue;
      }
      ReadBytes(encodings[i], made[i]);
      made[i].unlike.resize(i);
      for (std::size_t before = 0; before < i; ++before) {
        if (encodings[before].kind != EncodingKind::kSingleByte) {
          continue;
        }
        for (std::size_t byte = 0; byte < 128; ++byte) {
          made[i].unlike[before][byte] = encodings[i].upper[byte] != encodings[before].upper[byte];
        }
      }
    }
    return made;
  }();
  return pages;
}

// What a head holds under one shift, the same in every code page: its bytes above
// 0x7f, less 0x80, and whether it holds a small ASCII letter.
struct HeadBytes {
  std::bitset<128> high;
  bool smallAscii = false;
};

HeadBytes BytesOf(std::string_view head, int shift) {
  HeadBytes bytes;
  for (const char next : head) {
    const auto byte = static_cast<unsigned char>(next + shift);
    if (byte >= 0x80) {
      bytes.high.set(byte - 0x80);
    }
    bytes.smallAscii = bytes.smallAscii || (byte >= 'a' && byte <= 'z');
  }
  return bytes;
}

// The head under `shift`, read by `reads`, a code page's table, scored as any language.
Score HeadScore(std::string_view head, int shift, const std::array<ReadByte, 256>& reads) {
  Score score = 0;
  int previous = -1;
  for (const char next : head) {
    const ReadByte& read = reads[static_cast<unsigned char>(next + shift)];
    score += previous < 0 ? PooledByte(read.first)
                          : PooledPair(static_cast<std::size_t>(previous) << 8 | read.first);
    score += read.within;
    previous = read.last;
  }
  return score;
}

// How many capitals the head under `shift`, read in a code page, holds.
int CapitalsIn(std::string_view head, int shift, const CodePage& page) {
  return static_cast<int>(std::count_if(head.begin(), head.end(), [&](char next) {
    return page.cases[static_cast<unsigned char>(next + shift)] == Case::kCapital;
  }));
}

// The head under `shift`, which holds `bytes`, read in a code page, scored as any
// language, and a head in capitals alone, two or more and no small letter, as
// PooledScoreAsRead scores it; without building the reading, as this is done for every
// shift in every code page. Most heads hold a small letter, which the bytes tell at once.
Score CodePageHeadScore(std::string_view head, int shift, const HeadBytes& bytes,
                        const CodePage& page) {
  const Score asWritten = HeadScore(head, shift, page.reads);
  const bool holdsSmall = bytes.smallAscii || (bytes.high & page.smallAbove).any();
  if (holdsSmall || CapitalsIn(head, shift, page) < 2) {
    return asWritten;
  }
  return std::min(asWritten, HeadScore(head, shift, page.smallReads) + kInCapitalsCost);
}

// The readings of the other encodings whose heads read best as any language, at most
// kOtherReadings and those under the shift that takes out the spaces, leaving out
// those that read as UTF-8 does or as an encoding before.
std::vector<Scored> OtherReadings(std::string_view text) {
  const std::string_view head = Telling(text);
  const bool mayBeUtf16 = MayBeUtf16(text);
  const std::span<const Encoding> encodings = Encodings();
  const std::vector<CodePage>& pages = CodePages();
  std::vector<Scored> found;
  found.reserve(kShifts * (encodings.size() - 1));
  std::vector<std::uint64_t> seen;     // the hashes of the UTF-16 readings of this shift
  std::vector<std::size_t> pagesRead;  // the code pages that read this shift's head
  for (int shift = 0; shift < kShifts; ++shift) {
    const HeadBytes bytes = BytesOf(head, shift);
    const std::bitset<128>& high = bytes.high;
    seen.clear();
    pagesRead.clear();
    for (std::size_t i = 1; i < encodings.size(); ++i) {
      const Encoding& encoding = encodings[i];
      if (encoding.kind == EncodingKind::kSingleByte) {
        // Where the head holds no byte above 0x7f, every code page reads it as UTF-8
        // does; two pages read it alike exactly where they agree on each byte above it
        // holds, each such byte being a character of its own.
        const auto readsAlike = [&](std::size_t before) {
          return (pages[i].unlike[before] & high).none();
        };
        if (high.none() || std::any_of(pagesRead.begin(), pagesRead.end(), readsAlike)) {
          continue;
        }
        found.push_back({shift, &encoding, CodePageHeadScore(head, shift, bytes, pages[i])});
        pagesRead.push_back(i);
      } else if (mayBeUtf16) {
        const std::string read = Reading(head, shift, encoding);
        const std::uint64_t hash = std::hash<std::string>{}(read);
        if (std::find(seen.begin(), seen.end(), hash) != seen.end()) {
          continue;
        }
        found.push_back({shift, &encoding, PooledScore(read)});
        seen.push_back(hash);
      }
    }
  }
  // Under the shift that takes out the spaces, a text in a script beyond ASCII reads
  // worse at a glance than ASCII garbage, so its readings are all kept.
  const auto spacesLost = [](const Scored& reading) { return LostByte(reading.shift) == ' '; };
  const auto kept = static_cast<std::ptrdiff_t>(std::min(kOtherReadings, found.size()));
  std::partial_sort(found.begin(), found.begin() + kept, found.end(), ReadsBetter);
  found.erase(std::remove_if(found.begin() + kept, found.end(), std::not_fn(spacesLost)),
              found.end());
  return found;
}

// True when `head` reads better, at a glance, as UTF-8 under the shift that
// reads best so than in any of the few other readings that read best as any language.
bool Utf8ReadsBest(std::string_view head, const std::array<int, 256>& best,
                   const std::vector<Scored>& others) {
  const Score utf8 =
      BestTripleScore(Reading(head, best[0], Utf8Encoding()), std::nullopt, Look::kGlance);
  const std::size_t compared = std::min(others.size(), kComparedReadings);
  return std::all_of(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(compared),
                     [&](const Scored& other) {
                       return utf8 <= BestTripleScore(Reading(head, other.shift, *other.encoding),
                                                      std::nullopt, Look::kGlance);
                     });
}

}  // namespace

// Every shift is scored by its pairs as UTF-8 in any language, one look-up a pair, and
// only the best few by the models: by their pairs, or by their runs of three bytes
// when the text is short. The readings in other encodings are chosen by the head of
// the text and scored by its short start. The shifts not scored by the models are
// taken to read no better than the worst of those that were, so that the order the
// few came in cannot be broken by a reading made with another model.
ShiftGuess::ShiftScores ShiftGuess::Scores() const {
  const bool isShort = length_ <= kShortText;
  const std::string_view start = std::string_view(shortText_).substr(0, kShortText);
  std::array<Score, 256> pooled{};
  PairList pairs;
  std::array<bool, 256> inCapitals{};
  if (isShort) {
    for (int shift = 0; shift < kShifts; ++shift) {
      const std::string reading = Reading(start, shift, Utf8Encoding());
      const std::optional<std::string> small = InSmallLetters(reading);
      pooled[shift] = PooledScoreAsRead(reading, small);
      inCapitals[shift] = small.has_value();
    }
  } else {
    for (const std::size_t pair : pairsHeld_) {
      pairs.emplace_back(pair, static_cast<Score>(pairCounts_[pair]));
    }
    for (int shift = 0; shift < kShifts; ++shift) {
      pooled[shift] =
          PairScore(pairs, static_cast<std::size_t>(firstByte_), shift, PooledByte, PooledPair);
    }
  }
  const std::array<int, 256> best = ByScore(pooled);

  std::vector<Scored> readings;
  for (std::size_t i = 0; i < kUtf8Shifts; ++i) {
    readings.push_back({best[i], &Utf8Encoding(), 0});
  }
  // A text in capitals with signs among them may read worse than a dozen shifts of
  // garbage in small letters, so the best few readings in capitals are sifted too.
  std::size_t capitalsAdded = 0;
  for (std::size_t i = kUtf8Shifts; i < best.size() && capitalsAdded < kCapitalsShifts; ++i) {
    if (inCapitals[best[i]]) {
      readings.push_back({best[i], &Utf8Encoding(), 0});
      ++capitalsAdded;
    }
  }
  const std::vector<Scored> others = OtherReadings(start);
  // A long text whose head reads better as UTF-8 than in any other encoding, sifted as
  // below, is read as UTF-8, by all its pairs, without scoring its start.
  const bool utf8Clearly = !isShort && Utf8ReadsBest(Telling(start), best, others);
  if (!utf8Clearly) {
    for (const Scored& other : others) {
      readings.push_back(other);
    }
    // All are sifted in one model each, and only the best few scored in full.
    std::vector<std::string> texts;
    for (Scored& reading : readings) {
      texts.push_back(Reading(start, reading.shift, *reading.encoding));
      reading.score = BestTripleScore(texts.back(), std::nullopt, Look::kSifting);
    }
    std::vector<std::size_t> order(readings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&readings](std::size_t a, std::size_t b) {
      return readings[a].score < readings[b].score;
    });
    std::vector<bool> scoredWhole(readings.size());
    const auto scoreWhole = [&](std::size_t at) {
      Scored& reading = readings[at];
      const unsigned char lost = LostByte(reading.shift);
      // An ASCII byte reads the same in UTF-8 and in every code page, so it can be put
      // back into the text as read; in UTF-16, reading puts it back itself.
      const bool mayPutBack = (reading.encoding->kind == EncodingKind::kUtf8 ||
                               reading.encoding->kind == EncodingKind::kSingleByte) &&
                              lost >= ' ' && lost < 0x7f;
      reading.score = BestTripleScore(
          texts[at], mayPutBack ? std::optional<unsigned char>(lost) : std::nullopt, Look::kWhole);
      scoredWhole[at] = true;
    };
    for (std::size_t i = 0; i < std::min(kWholeReadings, order.size()); ++i) {
      scoreWhole(order[i]);
    }
    // The best reading's letters in the other case, 32 away, are scored as closely, so
    // that the two share their figures as the models read them: sifted, a word in
    // capitals costs as much more as it does in full, and may be left out.
    const Scored first = *std::min_element(readings.begin(), readings.end(), ReadsBetter);
    for (std::size_t at = 0; at < readings.size(); ++at) {
      const int apart = ShiftLabel(readings[at].shift - first.shift);
      if (!scoredWhole[at] && readings[at].encoding == first.encoding &&
          (apart == 32 || apart == -32)) {
        scoreWhole(at);
      }
    }
  }
  // A long text is scored by all its pairs when it reads best as UTF-8; in another
  // encoding, by its start alone.
  const auto bestReading = std::min_element(readings.begin(), readings.end(), ReadsBetter);
  ShiftScores scores;
  scores.byStart = !isShort && !utf8Clearly && bestReading->encoding->kind != EncodingKind::kUtf8;
  // The best reading by pairs, and the model it reads best in.
  const Scored* pairsBest = nullptr;
  const LanguageModel* pairsBestModel = nullptr;
  if (!isShort && !scores.byStart) {
    readings.resize(kLongTextShifts);
    for (Scored& reading : readings) {
      const auto [score, model] =
          BestPairReading(pairs, static_cast<std::size_t>(firstByte_), reading.shift);
      reading.score = score;
      if (pairsBest == nullptr || ReadsBetter(reading, *pairsBest)) {
        pairsBest = &reading;
        pairsBestModel = model;
      }
    }
  }

  const double lookedElsewhere =
      LookedElsewhere(!isShort && !scores.byStart ? kModelsPerLongReading : kModelsPerShortReading);
  Score worst = std::numeric_limits<Score>::min();
  for (const Scored& reading : readings) {
    worst = std::max(worst, reading.score);
  }
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  scores.logChance.fill(kNone);
  scores.encoding.fill(&Utf8Encoding());
  // A shift's chance is that of its readings together, each weighed by how likely its
  // encoding is; it is named by the likeliest.
  std::array<double, 256> likeliest;
  likeliest.fill(kNone);
  for (const Scored& reading : readings) {
    const double logChance = -static_cast<double>(reading.score) / kCostScale +
                             std::log(EncodingPrior(*reading.encoding)) - lookedElsewhere;
    double& sum = scores.logChance[reading.shift];
    const double most = std::max(sum, logChance);
    sum = most + std::log(std::exp(sum - most) + std::exp(logChance - most));
    if (logChance > likeliest[reading.shift]) {
      likeliest[reading.shift] = logChance;
      scores.encoding[reading.shift] = reading.encoding;
    }
  }
  for (double& logChance : scores.logChance) {
    if (logChance == kNone) {
      logChance = -static_cast<double>(worst) / kCostScale +
                  std::log(EncodingPrior(Utf8Encoding())) - lookedElsewhere;
    }
  }
  // Most of a program, its NULs made one sign, reads as UTF-8 by its pairs better than
  // random bytes. It is weighed against that sign where it stands, as the models read
  // it, and random bytes for all the others, so that only what the others read like
  // tells the two apart. Weighed by the sign's share instead, a rule of dashes, which
  // the models read dash by dash, outweighed the paragraph above it.
  const std::optional<std::size_t> dominant =
      pairsBestModel != nullptr ? MostCommonOfMost(ByteCounts(false)) : std::nullopt;
  if (dominant) {
    const int top = pairsBest->shift;
    scores.oneByteAmongRandom = scores.logChance[top] - std::log(256.0) -
                                OthersOverRandom(pairs, top, *pairsBestModel, *dominant);
  }
  return scores;
}

namespace {

// Text in no language that keeps to a few bytes, such as one byte repeated or two
// alternating, is told by how few it keeps to, up to this many.
constexpr std::size_t kFewBytes = 4;

// The log-chance of drawing these counts of `counts.size()` bytes from a distribution
// over them that is itself unknown, any one as likely as any other: a Dirichlet one of
// weight one half for each.
double DrawnFrom(const std::vector<double>& counts) {
  constexpr double kWeight = 0.5;
  const double kinds = static_cast<double>(counts.size());
  double total = 0;
  double chance = 0;
  for (const double count : counts) {
    total += count;
    chance += std::lgamma(count + kWeight) - std::lgamma(kWeight);
  }
  return chance + std::lgamma(kinds * kWeight) - std::lgamma(total + kinds * kWeight);
}

// The log of the number of ways to choose `chosen` bytes of the 256.
double LogWaysToChoose(std::size_t chosen) {
  return std::lgamma(257.0) - std::lgamma(static_cast<double>(chosen) + 1) -
         std::lgamma(257.0 - static_cast<double>(chosen));
}

// The log-chance of these counts of bytes in bytes drawn as most of a program is: one
// byte of the 256, the one most often found, holding more than half of them at a rate
// of its own, any such rate as likely, and the others drawn evenly from the 255 left.
// Where no byte holds more than half, none.
double OneByteAmongRandom(const std::array<double, 256>& counts) {
  const std::optional<std::size_t> dominant = MostCommonOfMost(counts);
  if (!dominant) {
    return -std::numeric_limits<double>::infinity();
  }
  const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
  const double most = counts[*dominant];
  const double others = total - most;
  // Any rate from one half to 1 as likely, each with twice the weight it has when any
  // from 0 to 1 is; what that leaves below one half is small where one byte holds more.
  return std::log(1.0 / 256) + std::log(2.0) + std::lgamma(most + 1) + std::lgamma(others + 1) -
         std::lgamma(total + 2) + others * std::log(1.0 / 255);
}

}  // namespace

std::array<double, 256> ShiftGuess::ByteCounts(bool byStart) const {
  std::array<double, 256> counts{};
  if (length_ <= kShortText || byStart) {
    for (const char byte : std::string_view(shortText_).substr(0, kShortText)) {
      counts[static_cast<unsigned char>(byte)] += 1;
    }
  } else {
    counts[static_cast<std::size_t>(firstByte_)] += 1;
    for (const std::size_t pair : pairsHeld_) {
      counts[pair & 0xff] += static_cast<double>(pairCounts_[pair]);
    }
  }
  return counts;
}

double ShiftGuess::NoLanguage(const std::array<double, 256>& counts,
                              const ShiftScores& scores) const {
  std::vector<double> present;
  double scored = 0;
  for (const double count : counts) {
    if (count > 0) {
      present.push_back(count);
      scored += count;
    }
  }
  // Two kinds of text in no language, equally likely: bytes drawn evenly from all 256
  // (random bytes), and drawn from a few bytes chosen first, any number of them up to
  // kFewBytes as likely. A long text may also be a third, as likely again: one byte
  // holding more than half of it, the others random; of a text read by its pairs, as
  // `Scores` weighs it. That is most of a program: under the shift that makes its NULs
  // spaces or signs, the rest turns into letters, and with that many spaces the models
  // read it far better than random bytes. Prose reads far better still, even a table
  // that is half spaces. Where no byte holds half, the kind is not weighed: the models
  // may read prose in a script they know little of worse than random bytes. A short
  // text is left to the first two, to which its figures are fitted.
  const double evenly = scored * std::log(1.0 / 256);
  const double fromFew = present.size() > kFewBytes
                             ? -std::numeric_limits<double>::infinity()
                             : std::log(1.0 / static_cast<double>(kFewBytes)) -
                                   LogWaysToChoose(present.size()) + DrawnFrom(present);
  const bool isLong = length_ > kShortText;
  const double oneByte = !isLong          ? -std::numeric_limits<double>::infinity()
                         : scores.byStart ? OneByteAmongRandom(counts)
                                          : scores.oneByteAmongRandom;
  const double kinds = isLong ? 3 : 2;
  const double most = std::max({evenly, fromFew, oneByte});
  return most +
         std::log((std::exp(evenly - most) + std::exp(fromFew - most) + std::exp(oneByte - most)) /
                  kinds);
}

namespace {

// The same as KeepsToFewBytes, of the text that `counts` counts.
bool CountsKeepToFewBytes(const std::array<double, 256>& counts) {
  const double length = std::accumulate(counts.begin(), counts.end(), 0.0);
  const auto held = static_cast<double>(
      std::count_if(counts.begin(), counts.end(), [](double count) { return count > 0; }));
  return held <= static_cast<double>(kFewBytes) && 4 * held <= length;
}

}  // namespace

bool KeepsToFewBytes(std::string_view text) {
  std::array<double, 256> counts{};
  for (const char byte : text) {
    counts[static_cast<unsigned char>(byte)] += 1;
  }
  return CountsKeepToFewBytes(counts);
}

namespace {

// The most of their joint chance either of two shifts that give the same letters in
// capitals and in small letters keeps: the text cannot tell which was meant.
constexpr double kCaseShare = 0.89;
// The least of their joint chance the weaker of the two must hold to be shared with,
// as one that reads at all: a word that begins with a capital is capitals 32 lower but
// for the sign before them (")NFORMATION"), and small letters about a line end are
// capitals about a stray byte, which the models read far worse than the word.
constexpr double kCaseReads = 0.005;
// The same for a text in capitals under any other shift than the likeliest's, which the
// models may read far worse for the signs among its letters and still be right.
constexpr double kCapitalsReads = 1e-5;
// Letters alone, all in one case, are one word in two cases, and the models, which
// learnt capitals from names such as PATTERN, cannot say which case it was written in
// ("bpattern" read as BPATTERN at 100%): small letters, nine in ten of the tuning
// stretches of letters alone, come first unless the capitals read e to this power
// times better, as they do where the spaces between them were line ends the loader
// dropped: a space is a likelier byte to lose than the '@' 32 above it.
constexpr double kLettersAloneInCapitals = 7;

// True when the text that `counts` counts is, under `shift`, written in capitals:
// at least half of its bytes are capitals whose small letters stand 32 above them in
// `encoding`, and the others are white space, signs, digits or bytes of other
// characters. A text in small letters, 32 lower, fails this: its spaces become NULs.
bool AllCapitals(const std::array<double, 256>& counts, int shift, const Encoding& encoding) {
  double capitals = 0;
  double others = 0;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (counts[byte] == 0) {
      continue;
    }
    const auto shifted = static_cast<unsigned char>(byte + static_cast<std::size_t>(shift));
    if (HasSmallLetter32Above(encoding, shifted)) {
      capitals += counts[byte];
    } else if ((shifted >= ' ' && shifted <= '@') || shifted == '\t' || shifted == '\n' ||
               shifted == '\r' || shifted >= 0x80) {
      others += counts[byte];
    } else {
      return false;
    }
  }
  return capitals >= others;
}

// True when every byte of the text that `counts` counts is, under `shift`, a capital
// whose small letter stands 32 above it in `encoding`.
bool OnlyCapitals(const std::array<double, 256>& counts, int shift, const Encoding& encoding) {
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const auto shifted = static_cast<unsigned char>(byte + static_cast<std::size_t>(shift));
    if (counts[byte] > 0 && !HasSmallLetter32Above(encoding, shifted)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void ShiftGuess::ShareBetweenCases(const std::vector<int>& shifts, const ShiftScores& scores,
                                   const std::array<double, 256>& counts,
                                   std::array<double, 256>& weights) {
  std::array<bool, 256> ranked{};
  for (const int shift : shifts) {
    ranked[static_cast<std::size_t>(shift)] = true;
  }
  // Whether the text is in capitals under a shift is asked once at most, and not where
  // both figures are 0, as most are: sharing nothing leaves them as they are.
  std::array<std::optional<bool>, 256> inCapitals;
  const auto allCapitals = [&](std::size_t shift) {
    if (!inCapitals[shift]) {
      inCapitals[shift] = AllCapitals(counts, static_cast<int>(shift), *scores.encoding[shift]);
    }
    return *inCapitals[shift];
  };
  // Capitals read alike 32 higher in small letters, and 128 higher in a code page whose
  // letters are the Latin ones that sound alike, with the high bit set.
  for (const int apart : {32, 128}) {
    for (int shift = 0; shift < kShifts; ++shift) {
      const auto capital = static_cast<std::size_t>(shift);
      const auto alike = static_cast<std::size_t>((shift + apart) & 0xff);
      const Encoding& encoding = *scores.encoding[capital];
      const bool byUnits =
          encoding.kind == EncodingKind::kUtf16Le || encoding.kind == EncodingKind::kUtf16Be;
      const double joint = weights[capital] + weights[alike];
      if (!ranked[capital] || !ranked[alike] || byUnits ||
          (apart == 128 && !scores.encoding[alike]->latinAt128) || joint == 0 ||
          !allCapitals(capital)) {
        continue;
      }
      if (apart == 32 &&
          scores.logChance[capital] - scores.logChance[alike] < kLettersAloneInCapitals &&
          OnlyCapitals(counts, shift, encoding)) {
        weights[alike] = kCaseShare * joint;
        weights[capital] = joint - weights[alike];
        continue;
      }
      double& larger = weights[capital] > weights[alike] ? weights[capital] : weights[alike];
      double& smaller = &larger == &weights[capital] ? weights[alike] : weights[capital];
      if (smaller < kCaseReads * joint) {
        continue;
      }
      larger = std::min(larger, kCaseShare * joint);
      smaller = joint - larger;
    }
  }
}

namespace {

// The models read capitals with signs or digits among them worse than they should, and
// far worse than small letters, which those signs and digits become under another
// shift: the likeliest of `shifts` keeps no more than kCaseShare, and gives the rest to
// the likeliest other under which `text`, read in the shift's encoding, is in capitals,
// unless the capitals hold less than kCapitalsReads of the two.
void ShareWithCapitals(const std::vector<int>& shifts,
                       const std::array<const Encoding*, 256>& encodings, std::string_view text,
                       std::array<double, 256>& weights) {
  const auto weightOf = [&weights](int shift) { return weights[static_cast<std::size_t>(shift)]; };
  const int best = *std::max_element(shifts.begin(), shifts.end(),
                                     [&](int a, int b) { return weightOf(a) < weightOf(b); });
  // The shifts 32 and 128 away were weighed by ShareBetweenCases, as the same letters.
  const auto sameLetters = [best](int shift) {
    const int apart = (shift - best) & 0xff;
    return apart == 0 || apart == 32 || apart == 128 || apart == 256 - 32;
  };
  std::optional<int> rival;
  for (const int shift : shifts) {
    if (!sameLetters(shift) && (!rival || weightOf(shift) > weightOf(*rival)) &&
        weightOf(shift) >= kCapitalsReads * (weightOf(best) + weightOf(shift)) &&
        InSmallLetters(Reading(text, shift, *encodings[static_cast<std::size_t>(shift)]))) {
      rival = shift;
    }
  }
  if (rival) {
    double& first = weights[static_cast<std::size_t>(best)];
    const double moved = std::max(0.0, first - kCaseShare);
    first -= moved;
    weights[static_cast<std::size_t>(*rival)] += moved;
  }
}

// Every shift makes the same empty text, so there is nothing to score: without a crib
// that is one candidate, 0, and with one, each shift under which the bytes searched
// held the crib (they may all have been line ends), in order. None is likely: there
// is no text to be right about.
std::vector<Candidate> RankEmptyText(const std::vector<int>& shifts, bool hasCrib) {
  if (!hasCrib) {
    return {{0, 0.0}};
  }
  std::vector<Candidate> ranked;
  for (const int shift : shifts) {
    ranked.push_back({ShiftLabel(shift), 0.0});
  }
  return ranked;
}

}  // namespace

namespace {

// The shift, from 0 to 255, that a candidate names by its label.
int ShiftOf(const Candidate& candidate) { return candidate.shift & 0xff; }

// How likely a file is, before it is read, to hold no language at all.
constexpr double kNoLanguageBefore = 0.5;

}  // namespace

std::vector<Candidate> ShiftGuess::Rank(const CribSearch* crib, Figures figures) const {
  std::vector<int> shifts;
  for (int shift = 0; shift < kShifts; ++shift) {
    if (crib == nullptr || crib->Found(shift)) {
      shifts.push_back(shift);
    }
  }
  if (firstByte_ < 0) {
    return RankEmptyText(shifts, crib != nullptr);
  }
  if (shifts.empty()) {
    return {};
  }
  const ShiftScores scores = Scores();
  const std::array<double, 256> counts = ByteCounts(scores.byStart);
  // Best first; equal scores in the order 0, 1, ..., 255, so that runs agree.
  std::stable_sort(shifts.begin(), shifts.end(),
                   [&scores](int a, int b) { return scores.logChance[a] > scores.logChance[b]; });

  // Chances as Bayes gives them, all shifts equally likely beforehand, and as likely
  // all together as the text being no language at all.
  const double eachShift = std::log((1 - kNoLanguageBefore) / static_cast<double>(shifts.size()));
  const double noLanguage = std::log(kNoLanguageBefore) + NoLanguage(counts, scores);
  // Taken relative to the likeliest, so that no weight overflows.
  const double top = std::max(noLanguage, eachShift + scores.logChance[shifts.front()]);
  const auto weight = [top](double logChance) { return std::exp(logChance - top); };
  std::array<double, 256> weights{};
  double sum = weight(noLanguage);
  for (const int shift : shifts) {
    weights[shift] = weight(eachShift + scores.logChance[shift]);
    sum += weights[shift];
  }
  std::vector<Candidate> ranked;
  for (const int shift : shifts) {
    ranked.push_back({ShiftLabel(shift), weights[shift] / sum, scores.encoding[shift]});
  }
  if (figures == Figures::kAsModelled) {
    return ranked;
  }
  if (!CountsKeepToFewBytes(counts)) {
    Calibrate(ranked, length_);
  }
  // The figures are shared where capitals and small letters read alike only now: the
  // calibration maps what the models make of the text, and the sharing is what no model
  // can tell.
  std::array<double, 256> figuresByShift{};
  for (const Candidate& candidate : ranked) {
    figuresByShift[static_cast<std::size_t>(ShiftOf(candidate))] = candidate.confidence;
  }
  ShareBetweenCases(shifts, scores, counts, figuresByShift);
  ShareWithCapitals(shifts, scores.encoding, std::string_view(shortText_).substr(0, kShortText),
                    figuresByShift);
  for (Candidate& candidate : ranked) {
    candidate.confidence = figuresByShift[static_cast<std::size_t>(ShiftOf(candidate))];
  }
  // The sharing may have lifted a candidate above those it came after.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
    return a.confidence > b.confidence;
  });
  return ranked;
}

// The first candidate's figure is mapped to what such figures meant on the tuning
// samples; the others are scaled so that all still add up to at most 1 and none
// passes the first.
void ShiftGuess::Calibrate(std::vector<Candidate>& ranked, std::uint64_t length) {
  Candidate& first = ranked.front();
  const double calibrated = CalibratedFigure(first.confidence, length);
  const double rest = 1 - first.confidence;
  const double scale = rest > 0 ? (1 - calibrated) / rest : 0;
  for (Candidate& candidate : ranked) {
    candidate.confidence = std::min(candidate.confidence * scale, calibrated);
  }
  first.confidence = calibrated;
}

bool ShiftGuess::Settled() {
  if (!settleTried_ && length_ >= kCountedWhole) {
    settleTried_ = true;
    const std::vector<Candidate> ranked = Rank();
    settled_ = std::lround(100 * ranked.front().confidence) == 100;
  }
  return settled_;
}
