#include "guess/models.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "guess/letter_case.h"

int PairCost(const LanguageModel& model, std::size_t pair) {
  const std::size_t first = pair >> 8;
  const std::size_t second = pair & 0xff;
  const std::size_t row = model.rowOf[first];
  if (row != 255) {
    return model.pairRows[row << 8 | second];
  }
  return model.pairUnseen[first] + model.bytes[second];
}

namespace {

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

// How much worse than the texts without `lost` before their latest byte those with it
// may read before they are no longer followed.
constexpr auto kHopeless = static_cast<Score>(10 * kCostScale);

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

}  // namespace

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

Score PooledScoreAsRead(std::string_view text, const std::optional<std::string>& small) {
  const Score asWritten = PooledScore(text);
  return small ? std::min(asWritten, PooledScore(*small) + kInCapitalsCost) : asWritten;
}

Score PooledScoreAsRead(std::string_view text) {
  return PooledScoreAsRead(text, InSmallLetters(text));
}

namespace {

constexpr Score kRareScript = static_cast<Score>(3 * kCostScale);

}  // namespace

Score ModelCost(const LanguageModel& model) {
  return model.kind == ModelKind::kScript ? kRareScript : 0;
}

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

double LookedElsewhere(std::size_t models) { return std::log(static_cast<double>(models)); }

std::vector<double> ModelConstants() {
  return {static_cast<double>(kInCapitalsCost),        static_cast<double>(kModelsPerLongReading),
          static_cast<double>(kModelsPerShortReading), static_cast<double>(kHopeless),
          static_cast<double>(kPairsFitted),           static_cast<double>(kRareScript)};
}
