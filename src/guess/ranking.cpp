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
#include "guess/letter_case.h"
#include "guess/models.h"
#include "guess/no_language.h"
#include "guess/readings.h"

namespace {

constexpr std::size_t kPairs = 256 * 256;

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
    const bool reachesCountedWhole =
        length_ < kCountedWhole && length_ + part.size() >= kCountedWhole;
    length_ += part.size();
    piece.remove_prefix(part.size());
    if (reachesCountedWhole) {
      settled_ = std::lround(100 * Rank().front().confidence) == 100;
    }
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
// How many of those, the best when sifted, are scored by all the models they fit.
constexpr std::size_t kWholeReadings = 8;

// The shifts in the order `scores` ranks them, lowest first; equal ones in the order
// 0, 1, ..., 255.
std::array<int, 256> ByScore(const std::array<Score, 256>& scores) {
  std::array<int, 256> order{};
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&scores](int a, int b) { return scores[a] < scores[b]; });
  return order;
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
    pooled = PooledPairScores(pairs, static_cast<std::size_t>(firstByte_));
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
  // Which readings the models scored in full; a long text read as UTF-8 scores all it
  // keeps by its pairs.
  std::vector<bool> scoredWhole(readings.size(), true);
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
    scoredWhole.assign(readings.size(), false);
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
    scoredWhole.assign(readings.size(), true);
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
  for (std::size_t at = 0; at < readings.size(); ++at) {
    if (scoredWhole[at]) {
      scores.scored.emplace_back(readings[at].shift, readings[at].encoding);
    }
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

std::vector<std::pair<int, const Encoding*>> ShiftGuess::ReadingsScored() const {
  if (firstByte_ < 0) {
    return {};
  }
  return Scores().scored;
}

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
  const double noLanguage =
      std::log(kNoLanguageBefore) +
      NoLanguage(counts, length_ > kShortText,
                 scores.byStart ? std::nullopt : std::optional(scores.oneByteAmongRandom));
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
    CalibrateRanking(ranked, length_);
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

std::vector<double> RankingConstants() {
  std::vector<double> constants = {static_cast<double>(kShortText),
                                   static_cast<double>(kCountedWhole),
                                   static_cast<double>(kWindow),
                                   static_cast<double>(kWindowsPerCounted),
                                   static_cast<double>(kUtf8Shifts),
                                   static_cast<double>(kCapitalsShifts),
                                   static_cast<double>(kLongTextShifts),
                                   static_cast<double>(kComparedReadings),
                                   static_cast<double>(kWholeReadings),
                                   kCaseShare,
                                   kCaseReads,
                                   kCapitalsReads,
                                   kLettersAloneInCapitals,
                                   kNoLanguageBefore};
  for (const std::vector<double>& more :
       {ReadingConstants(), ModelConstants(), NoLanguageConstants()}) {
    constants.insert(constants.end(), more.begin(), more.end());
  }
  return constants;
}
