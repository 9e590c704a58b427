#include "guess/readings.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <span>

#include "core/byte_shift.h"
#include "guess/letter_case.h"

namespace {

std::size_t SequenceLength(unsigned lead) { return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4; }

// How many bytes of `text` belong to no character of UTF-8: a continuation byte that
// continues nothing, a lead byte short of its continuation bytes, or a byte that
// starts none.
std::size_t BytesOutsideCharacters(std::string_view text) {
  std::size_t outside = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      ++at;
      continue;
    }
    if (!IsLead(byte)) {
      ++outside;
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(byte);
    std::size_t continued = 1;
    while (continued < length && at + continued < text.size() &&
           IsContinuation(static_cast<unsigned char>(text[at + continued]))) {
      ++continued;
    }
    outside += continued < length ? continued : 0;
    at += continued;
  }
  return outside;
}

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

// How many of them are sifted in a model. The pooled pairs read Cyrillic capitals
// mixed at random better than a word in Greek, so at 32 a short Greek text was often
// left out before the models saw it.
constexpr std::size_t kOtherReadings = 64;
constexpr std::size_t kHeadBytes = 32;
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

// The head read as `utf8`, scored in the pooled table as a code page's head is: the
// pairs within a character at kWithinShare of their cost.
Score HeadScoreOfUtf8(std::string_view utf8) {
  if (utf8.empty()) {
    return 0;
  }
  const auto byteAt = [utf8](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
  Score between = PooledByte(byteAt(0));
  Score within = 0;
  for (std::size_t at = 1; at < utf8.size(); ++at) {
    const int cost = PooledPair(static_cast<std::size_t>(byteAt(at - 1)) << 8 | byteAt(at));
    if (IsContinuation(byteAt(at))) {
      within += cost;
    } else {
      between += cost;
    }
  }
  return between + within * kWithinShareNumerator / kWithinShareDenominator;
}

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
    const auto byte = static_cast<unsigned char>(ShiftedByte(next, static_cast<ByteShift>(shift)));
    if (byte >= 0x80) {
      bytes.high.set(byte - 0x80);
    }
    bytes.smallAscii = bytes.smallAscii || (byte >= 'a' && byte <= 'z');
  }
  return bytes;
}

// Of the byte values that `held` holds, 64 a word, those that `shift` raises above 0x7f,
// less 0x80.
std::bitset<128> HighBytesUnder(const std::array<std::uint64_t, 4>& held, int shift) {
  // The value v is held at bit v; raised by `shift`, it stands at bit v + shift, round.
  const auto by = static_cast<unsigned>(shift) & 0xff;
  const unsigned words = by / 64;
  const unsigned bits = by % 64;
  std::array<std::uint64_t, 4> raised{};
  for (unsigned word = 0; word < 4; ++word) {
    const std::uint64_t value = held[word];
    const unsigned to = (word + words) % 4;
    raised[to] |= value << bits;
    if (bits != 0) {
      raised[(to + 1) % 4] |= value >> (64 - bits);
    }
  }
  return std::bitset<128>(raised[3]) << 64 | std::bitset<128>(raised[2]);
}

// The head under `shift`, read by `reads`, a code page's table, scored as any language.
Score HeadScore(std::string_view head, int shift, const std::array<ReadByte, 256>& reads) {
  Score score = 0;
  int previous = -1;
  for (const char next : head) {
    const ReadByte& read =
        reads[static_cast<unsigned char>(ShiftedByte(next, static_cast<ByteShift>(shift)))];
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
    const auto byte = static_cast<unsigned char>(ShiftedByte(next, static_cast<ByteShift>(shift)));
    return page.cases[byte] == Case::kCapital;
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

}  // namespace

namespace {

// `shifted`, which loading took `lost` out of, read in `encoding`, not UTF-8, and with
// `asLetters` whether it was read as a text whose letters all lost it.
std::string ReadOtherThanUtf8(std::string_view shifted, unsigned char lost,
                              const Encoding& encoding, bool& asLetters) {
  std::string read;
  AppendAsUtf8(encoding, shifted, lost, read);
  asLetters = false;
  // Where `lost` may be the high byte of every letter, the text is also read as one
  // whose letters lost it, and read so where that reads better.
  if (encoding.kind != EncodingKind::kSingleByte && MayLeadLetters(lost)) {
    std::string lettersRead;
    AppendAsUtf8(encoding, shifted, lost, lettersRead, true);
    if (PooledScoreAsRead(lettersRead) < PooledScoreAsRead(read)) {
      asLetters = true;
      return lettersRead;
    }
  }
  return read;
}

}  // namespace

bool LettersLostTheirHighByte(std::string_view text, int shift, const Encoding& encoding) {
  if (encoding.kind == EncodingKind::kUtf8 || encoding.kind == EncodingKind::kSingleByte) {
    return false;
  }
  std::string shifted(text.size(), '\0');
  ShiftBytes(text, static_cast<ByteShift>(shift), shifted.data());
  bool asLetters = false;
  ReadOtherThanUtf8(shifted, LostByte(shift), encoding, asLetters);
  return asLetters;
}

std::string Reading(std::string_view text, int shift, const Encoding& encoding) {
  std::string shifted(text.size(), '\0');
  ShiftBytes(text, static_cast<ByteShift>(shift), shifted.data());
  const unsigned char lost = LostByte(shift);
  if (encoding.kind != EncodingKind::kUtf8) {
    bool asLetters = false;
    return ReadOtherThanUtf8(shifted, lost, encoding, asLetters);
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
  // A text in UTF-8 holds no byte outside a character: where putting bytes back mends
  // some, the text was that. The pooled pairs, the best any model gives, read the bytes
  // of a broken character better than the byte that mends it.
  const std::size_t brokenBefore = BytesOutsideCharacters(shifted);
  const std::size_t brokenAfter = BytesOutsideCharacters(repaired);
  if (brokenAfter != brokenBefore) {
    return brokenAfter < brokenBefore ? repaired : shifted;
  }
  return repairedScore < PooledScoreAsRead(shifted) ? repaired : shifted;
}

namespace {

// From this many different pairs on, a text is scored by the diagonals: below, the
// pairs it holds cost fewer look-ups than the 65,536 sums of the diagonals.
constexpr std::size_t kDensePairs = 16384;

// The pooled cost of each pair by diagonal and first byte, twice over: the pair
// (x, x + d) at d * 512 + x and at d * 512 + x + 256, so that a shift reads a diagonal
// from any place onwards without wrapping.
const std::vector<double>& PooledDiagonals() {
  static const std::vector<double> diagonals = [] {
    std::vector<double> made(std::size_t{256} * 512);
    for (std::size_t difference = 0; difference < 256; ++difference) {
      for (std::size_t first = 0; first < 512; ++first) {
        const std::size_t second = (first + difference) & 0xff;
        made[difference * 512 + first] = PooledPair((first & 0xff) << 8 | second);
      }
    }
    return made;
  }();
  return diagonals;
}

}  // namespace

std::array<Score, 256> PooledPairScores(const PairList& pairs, std::size_t firstByte) {
  std::array<Score, 256> scores{};
  if (pairs.size() < kDensePairs) {
    for (int shift = 0; shift < kShifts; ++shift) {
      scores[static_cast<std::size_t>(shift)] =
          PairScore(pairs, firstByte, shift, PooledByte, PooledPair);
    }
    return scores;
  }
  // The counts by diagonal and first byte. Sums of counts times costs of a byte stay
  // far below 2^53, so doubles add them up exactly.
  std::vector<double> counts(std::size_t{256} * 256);
  for (const auto& [pair, count] : pairs) {
    const std::size_t first = pair >> 8;
    const std::size_t difference = ((pair & 0xff) - first) & 0xff;
    counts[difference * 256 + first] += static_cast<double>(count);
  }
  const std::vector<double>& diagonals = PooledDiagonals();
  std::array<double, 256> sums{};
  for (std::size_t difference = 0; difference < 256; ++difference) {
    const double* const onDiagonal = counts.data() + difference * 256;
    const double* const costs = diagonals.data() + difference * 512;
    for (std::size_t shift = 0; shift < 256; ++shift) {
      double sum = 0;
      for (std::size_t first = 0; first < 256; ++first) {
        sum += onDiagonal[first] * costs[first + shift];
      }
      sums[shift] += sum;
    }
  }
  for (int shift = 0; shift < kShifts; ++shift) {
    const auto at = static_cast<std::size_t>(shift);
    scores[at] = PooledByte((firstByte + at) & 0xff) + static_cast<Score>(sums[at]) -
                 LostLeadTakesOff(pairs, shift, PooledPair);
  }
  return scores;
}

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

double EncodingPrior(const Encoding& encoding) {
  const auto others = static_cast<double>(Encodings().size() - 1);
  return encoding.kind == EncodingKind::kUtf8 ? 0.5 : 0.5 / others;
}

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

std::vector<Scored> OtherReadings(std::string_view text) {
  const std::string_view head = Telling(text);
  const std::span<const Encoding> encodings = Encodings();
  const std::vector<CodePage>& pages = CodePages();
  std::array<std::uint64_t, 4> held{};  // the byte values of the text, 64 a word
  for (const char next : text) {
    const auto byte = static_cast<unsigned char>(next);
    held[byte >> 6] |= std::uint64_t{1} << (byte & 63);
  }
  std::vector<Scored> found;
  found.reserve(kShifts * (encodings.size() - 1));
  std::vector<std::string> seen;       // the UTF-16 readings of this shift
  std::vector<std::size_t> pagesRead;  // the code pages that read this shift's head
  // The head under the shift, and readings of it: made anew for every shift of every
  // UTF-16 reading, in the same memory.
  std::string shifted(head.size(), '\0');
  std::string read;
  std::string asLetters;
  for (int shift = 0; shift < kShifts; ++shift) {
    const HeadBytes bytes = BytesOf(head, shift);
    // Which code pages read the text alike is asked of the whole text, which the pages
    // read: a head in ASCII alone reads alike in all of them, the text may not.
    const std::bitset<128> high = HighBytesUnder(held, shift);
    seen.clear();
    pagesRead.clear();
    ShiftBytes(head, static_cast<ByteShift>(shift), shifted.data());
    for (std::size_t i = 1; i < encodings.size(); ++i) {
      const Encoding& encoding = encodings[i];
      if (encoding.kind == EncodingKind::kSingleByte) {
        // Where the text holds no byte above 0x7f, every code page reads it as UTF-8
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
      } else {
        read.clear();
        AppendAsUtf8(encoding, shifted, LostByte(shift), read);
        if (std::find(seen.begin(), seen.end(), read) != seen.end()) {
          continue;
        }
        Score score = HeadScoreOfUtf8(read);
        // And as a text whose letters lost their high byte, as Reading reads it.
        if (MayLeadLetters(LostByte(shift))) {
          asLetters.clear();
          AppendAsUtf8(encoding, shifted, LostByte(shift), asLetters, true);
          score = std::min(score, HeadScoreOfUtf8(asLetters));
        }
        found.push_back({shift, &encoding, score});
        seen.push_back(read);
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

std::vector<double> ReadingConstants() {
  return {static_cast<double>(kOtherReadings), static_cast<double>(kHeadBytes),
          static_cast<double>(kWithinShareNumerator), static_cast<double>(kWithinShareDenominator)};
}
