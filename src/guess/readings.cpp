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
// How many byte values the high bytes of a UTF-16 text in one script keep to, most of
// the time: one for Latin or Cyrillic, two for much of Chinese.
constexpr std::ptrdiff_t kHighBytesOfAScript = 2;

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
    const auto byte = static_cast<unsigned char>(ShiftedByte(next, static_cast<ByteShift>(shift)));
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

std::string Reading(std::string_view text, int shift, const Encoding& encoding) {
  std::string shifted(text.size(), '\0');
  ShiftBytes(text, static_cast<ByteShift>(shift), shifted.data());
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
