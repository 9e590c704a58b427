#include "guess/ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "guess/generated/tables.h"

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

// The search looks first for the crib's difference that written text holds least
// often, so that it stops at few places that are not a match.
CribSearch::CribSearch(std::string_view crib) : crib_(crib) {
  for (std::size_t i = 1; i < crib_.size(); ++i) {
    differences_ += static_cast<char>(crib_[i] - crib_[i - 1]);
  }
  const auto rarer = [](char a, char b) {
    return kDifferenceCounts[static_cast<unsigned char>(a)] <
           kDifferenceCounts[static_cast<unsigned char>(b)];
  };
  anchor_ = static_cast<std::size_t>(
      std::min_element(differences_.begin(), differences_.end(), rarer) - differences_.begin());
  if (crib_.empty()) {
    found_.fill(true);
    foundCount_ = kShifts;
  }
}

void CribSearch::Mark(unsigned char textByte) {
  const auto shift = static_cast<unsigned char>(static_cast<unsigned char>(crib_[0]) - textByte);
  if (!found_[shift]) {
    found_[shift] = true;
    ++foundCount_;
  }
}

void CribSearch::Add(std::string_view piece) {
  if (foundCount_ == kShifts) {
    return;
  }
  if (crib_.size() == 1) {
    for (const char byte : piece) {
      Mark(static_cast<unsigned char>(byte));
    }
    return;
  }
  // The tail of the text before is kept, so that a match may begin there and end in
  // this piece: it is searched with the start of the piece, and the piece on its own.
  const std::size_t reach = crib_.size() - 1;
  tail_ += piece.substr(0, reach);
  Search(tail_);
  Search(piece);
  if (piece.size() >= reach) {
    tail_ = piece.substr(piece.size() - reach);
  } else {
    tail_.erase(0, tail_.size() - std::min(tail_.size(), reach));
  }
}

void CribSearch::Search(std::string_view text) {
  if (text.size() < crib_.size()) {
    return;
  }
  // Plain pointers and a count fixed beforehand let the compiler do this loop many
  // bytes at a time.
  const std::size_t count = text.size() - 1;
  textDifferences_.resize(count);
  const char* const in = text.data();
  char* const out = textDifferences_.data();
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<char>(in[i + 1] - in[i]);
  }
  const std::string_view all = textDifferences_;
  const std::size_t last = all.size() - (differences_.size() - 1);  // past the last start
  for (std::size_t at = all.find(differences_[anchor_], anchor_); at != std::string_view::npos;
       at = all.find(differences_[anchor_], at + 1)) {
    const std::size_t start = at - anchor_;
    if (start >= last) {
      break;
    }
    // The first difference first: most places part there, without a call.
    if (all[start] == differences_[0] && all.substr(start, differences_.size()) == differences_) {
      Mark(static_cast<unsigned char>(text[start]));
    }
  }
}

bool CribSearch::Found(int shift) const { return found_[static_cast<std::size_t>(shift) & 0xff]; }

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

void ShiftGuess::CountPairs(std::string_view piece) {
  std::size_t previous = lastByte_;
  for (const char next : piece) {
    const auto byte = static_cast<unsigned char>(next);
    ++pairCounts_[previous << 8 | byte];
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

// A score: a sum of the tables' values, which are log-chances times kLogScale. Being
// integers, they add up the same in any order and on any machine.
using Score = std::int64_t;

int ByteValue(const LanguageModel& model, std::size_t byte) { return model.bytes[byte]; }

int PairValue(const LanguageModel& model, std::size_t pair) {
  const std::size_t first = pair >> 8;
  const auto second = static_cast<std::uint8_t>(pair & 0xff);
  const auto seconds = model.pairSecond.begin();
  const auto end = seconds + model.pairStart[first + 1];
  const auto found = std::lower_bound(seconds + model.pairStart[first], end, second);
  if (found != end && *found == second) {
    return model.pairValue[static_cast<std::size_t>(found - seconds)];
  }
  return model.pairUnseen[first] + model.bytes[second];
}

// `bytes` holds the three, the first highest.
int TripleValue(const LanguageModel& model, std::uint32_t bytes) {
  const auto context = static_cast<std::uint16_t>(bytes >> 8);
  const auto contexts = model.tripleContext;
  const auto at = std::lower_bound(contexts.begin(), contexts.end(), context);
  if (at == contexts.end() || *at != context) {
    return PairValue(model, bytes & 0xffff);
  }
  const auto i = static_cast<std::size_t>(at - contexts.begin());
  const auto last = static_cast<std::uint8_t>(bytes & 0xff);
  const auto lasts = model.tripleLast.begin();
  const auto end = lasts + model.tripleStart[i + 1];
  const auto found = std::lower_bound(lasts + model.tripleStart[i], end, last);
  if (found != end && *found == last) {
    return model.tripleValue[static_cast<std::size_t>(found - lasts)];
  }
  return model.tripleUnseen[i] + PairValue(model, bytes & 0xffff);
}

int AnyLanguageByte(std::size_t byte) { return kAnyLanguageBytes[byte]; }
int AnyLanguagePair(std::size_t pair) { return kAnyLanguagePairs[pair]; }

// The pairs of a text, each with how often it occurs.
using PairList = std::vector<std::pair<std::size_t, Score>>;

// The text of `pairs`, which begins with `firstByte`, under `shift`, as `byteValue`
// and `pairValue` score its first byte and each pair.
template <typename ByteValueOf, typename PairValueOf>
Score PairScore(const PairList& pairs, std::size_t firstByte, int shift, ByteValueOf byteValue,
                PairValueOf pairValue) {
  Score score = byteValue((firstByte + static_cast<std::size_t>(shift)) & 0xff);
  for (const auto& [pair, count] : pairs) {
    score += count * pairValue(ShiftedPair(pair, shift));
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
      const Score through = pairValue(first << 8 | lead) + pairValue(lead << 8 | second);
      score += count * std::max<Score>(0, through - pairValue(shifted));
    }
  }
  return score;
}

Score TripleScore(const LanguageModel& model, std::string_view text) {
  std::uint32_t last = 0;  // the last three bytes, the latest lowest
  Score score = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    last = (last << 8 | byte) & 0xffffff;
    if (i == 0) {
      score += model.bytes[byte];
    } else if (i == 1) {
      score += PairValue(model, last & 0xffff);
    } else {
      score += TripleValue(model, last);
    }
  }
  return score;
}

// The short text under `shift` as it reads, and where loading took out lead bytes,
// also as it reads with them put back: as likely a text that loads to this one.
std::vector<std::string> Readings(std::string_view text, int shift) {
  std::vector<std::string> readings(1, std::string(text));
  for (char& byte : readings[0]) {
    byte = static_cast<char>(byte + shift);
  }
  const unsigned char lead = LostByte(shift);
  if (IsLead(lead)) {
    std::string repaired;
    PutLeadsBack(readings[0], lead, repaired);
    if (repaired.size() != readings[0].size()) {
      readings.push_back(std::move(repaired));
    }
  }
  return readings;
}

// The short text under `shift`, scored by its pairs as a text in any language.
Score AnyLanguageTextScore(std::string_view text, int shift) {
  Score best = std::numeric_limits<Score>::min();
  for (const std::string& reading : Readings(text, shift)) {
    Score score = AnyLanguageByte(static_cast<unsigned char>(reading[0]));
    for (std::size_t i = 1; i < reading.size(); ++i) {
      score += AnyLanguagePair(static_cast<std::size_t>(static_cast<unsigned char>(reading[i - 1]))
                                   << 8 |
                               static_cast<unsigned char>(reading[i]));
    }
    best = std::max(best, score);
  }
  return best;
}

// The short text under `shift`, scored by its runs of three bytes in the language it
// reads best in.
Score BestTripleScore(std::string_view text, int shift) {
  Score best = std::numeric_limits<Score>::min();
  for (const std::string& reading : Readings(text, shift)) {
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
      best = std::max(best, TripleScore(kLanguages[i], reading));
    }
  }
  return best;
}

// The text of `pairs` under `shift`, scored by its pairs in the language it reads best
// in.
Score BestPairScore(const PairList& pairs, std::size_t firstByte, int shift) {
  Score best = std::numeric_limits<Score>::min();
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    const LanguageModel& model = kLanguages[i];
    const auto byteValue = [&model](std::size_t byte) { return ByteValue(model, byte); };
    const auto pairValue = [&model](std::size_t pair) { return PairValue(model, pair); };
    best = std::max(best, PairScore(pairs, firstByte, shift, byteValue, pairValue));
  }
  return best;
}

// How many shifts, those that read best as any language, are scored in each language
// on its own. Right and wrong shifts part long before the languages do, so a few are
// enough, and the cost of the languages is so many shifts, not all 256.
constexpr std::size_t kShiftsPerLanguage = 16;

}  // namespace

// Every shift is scored by its pairs as a text in any language, one look-up a pair,
// and only the best few in each language: by their pairs, or by their runs of three
// bytes when the text is short. The others, which read worse as any language, are
// taken to read no better in a language than the worst of the few, so that the order
// the few came in cannot be broken by a reading made with another model.
std::array<double, 256> ShiftGuess::Scores() const {
  PairList pairs;
  for (std::size_t pair = 0; pair < kPairs; ++pair) {
    if (pairCounts_[pair] != 0) {
      pairs.emplace_back(pair, static_cast<Score>(pairCounts_[pair]));
    }
  }
  const auto first = static_cast<std::size_t>(firstByte_);
  std::array<Score, 256> scores{};
  for (int shift = 0; shift < kShifts; ++shift) {
    scores[shift] = length_ <= kShortText
                        ? AnyLanguageTextScore(shortText_, shift)
                        : PairScore(pairs, first, shift, AnyLanguageByte, AnyLanguagePair);
  }
  std::array<int, 256> best{};
  std::iota(best.begin(), best.end(), 0);
  std::stable_sort(best.begin(), best.end(),
                   [&scores](int a, int b) { return scores[a] > scores[b]; });
  Score floor = std::numeric_limits<Score>::max();
  for (std::size_t i = 0; i < kShiftsPerLanguage; ++i) {
    const int shift = best[i];
    scores[shift] = length_ <= kShortText ? BestTripleScore(shortText_, shift)
                                          : BestPairScore(pairs, first, shift);
    floor = std::min(floor, scores[shift]);
  }
  for (std::size_t i = kShiftsPerLanguage; i < best.size(); ++i) {
    scores[best[i]] = std::min(scores[best[i]], floor);
  }
  std::array<double, 256> logChances{};
  for (int shift = 0; shift < kShifts; ++shift) {
    logChances[shift] = static_cast<double>(scores[shift]) / kLogScale;
  }
  return logChances;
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

}  // namespace

double ShiftGuess::NoLanguage() const {
  // How often each byte occurs among those scored: of a short text all of them, of a
  // long one the first and the second of each pair counted.
  std::array<double, 256> bytes{};
  double scored = 0;
  if (length_ <= kShortText) {
    for (const char byte : shortText_) {
      bytes[static_cast<unsigned char>(byte)] += 1;
    }
    scored = static_cast<double>(shortText_.size());
  } else {
    bytes[static_cast<std::size_t>(firstByte_)] += 1;
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
      bytes[pair & 0xff] += static_cast<double>(pairCounts_[pair]);
    }
    scored = static_cast<double>(1 + counted_);
  }
  std::vector<double> present;
  for (const double count : bytes) {
    if (count > 0) {
      present.push_back(count);
    }
  }
  // Two kinds of text in no language, equally likely: bytes drawn evenly from all 256
  // (random bytes), and drawn from a few bytes chosen first, any number of them up to
  // kFewBytes as likely.
  const double evenly = scored * std::log(1.0 / 256);
  if (present.size() > kFewBytes) {
    return std::log(0.5) + evenly;
  }
  const double fromFew = std::log(1.0 / static_cast<double>(kFewBytes)) -
                         LogWaysToChoose(present.size()) + DrawnFrom(present);
  const double most = std::max(evenly, fromFew);
  return most + std::log(0.5 * (std::exp(evenly - most) + std::exp(fromFew - most)));
}

std::array<bool, 256> ShiftGuess::AllCapitals() const {
  std::array<bool, 256> bytes{};
  if (length_ <= kShortText) {
    for (const char byte : shortText_) {
      bytes[static_cast<unsigned char>(byte)] = true;
    }
  } else {
    bytes[static_cast<std::size_t>(firstByte_)] = true;
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
      if (pairCounts_[pair] != 0) {
        bytes[pair & 0xff] = true;
      }
    }
  }
  std::array<bool, 256> capitals;
  capitals.fill(true);
  for (int byte = 0; byte < 256; ++byte) {
    if (bytes[static_cast<std::size_t>(byte)]) {
      for (int shift = 0; shift < kShifts; ++shift) {
        const int shifted = (byte + shift) & 0xff;
        capitals[static_cast<std::size_t>(shift)] =
            capitals[static_cast<std::size_t>(shift)] && shifted >= 'A' && shifted <= 'Z';
      }
    }
  }
  return capitals;
}

namespace {

// The most of their joint chance either of two shifts that give the same letters in
// capitals and in small letters keeps: the text cannot tell which was meant.
constexpr double kCaseShare = 0.89;

}  // namespace

void ShiftGuess::ShareBetweenCases(const std::vector<int>& shifts,
                                   std::array<double, 256>& weights) const {
  std::array<bool, 256> ranked{};
  for (const int shift : shifts) {
    ranked[static_cast<std::size_t>(shift)] = true;
  }
  const std::array<bool, 256> capitals = AllCapitals();
  for (int shift = 0; shift < kShifts; ++shift) {
    const auto capital = static_cast<std::size_t>(shift);
    const auto small = static_cast<std::size_t>((shift + 32) & 0xff);
    if (!capitals[capital] || !ranked[capital] || !ranked[small]) {
      continue;
    }
    const double joint = weights[capital] + weights[small];
    double& larger = weights[capital] > weights[small] ? weights[capital] : weights[small];
    double& smaller = &larger == &weights[capital] ? weights[small] : weights[capital];
    larger = std::min(larger, kCaseShare * joint);
    smaller = joint - larger;
  }
}

namespace {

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

std::vector<Candidate> ShiftGuess::Rank(const CribSearch* crib) const {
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
  const std::array<double, 256> scores = Scores();
  // Best first; equal scores in the order 0, 1, ..., 255, so that runs agree.
  std::stable_sort(shifts.begin(), shifts.end(),
                   [&scores](int a, int b) { return scores[a] > scores[b]; });

  // Chances as Bayes gives them, all shifts equally likely beforehand, and as likely
  // all together as the text being no language at all.
  const double eachShift = std::log(0.5 / static_cast<double>(shifts.size()));
  const double noLanguage = std::log(0.5) + NoLanguage();
  // Taken relative to the likeliest, so that no weight overflows.
  const double top = std::max(noLanguage, eachShift + scores[shifts.front()]);
  const auto weight = [top](double logChance) { return std::exp(logChance - top); };
  std::array<double, 256> weights{};
  double sum = weight(noLanguage);
  for (const int shift : shifts) {
    weights[shift] = weight(eachShift + scores[shift]);
    sum += weights[shift];
  }
  ShareBetweenCases(shifts, weights);
  std::vector<Candidate> ranked;
  for (const int shift : shifts) {
    ranked.push_back({ShiftLabel(shift), weights[shift] / sum});
  }
  return ranked;
}

bool ShiftGuess::Settled() {
  if (!settleTried_ && length_ >= kCountedWhole) {
    settleTried_ = true;
    const std::vector<Candidate> ranked = Rank();
    settled_ = std::lround(100 * ranked.front().confidence) == 100;
  }
  return settled_;
}
