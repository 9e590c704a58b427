// The models' look-up: what a text costs in a language model, or in all of them pooled,
// as the tables of generated/tables.h give it. Every cost is a negative log-chance
// times kCostScale, so that a text's score is a sum of small integers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guess/generated/tables.h"

// A score: a sum of the tables' costs, which are negative log-chances times
// kCostScale. Being integers, they add up the same in any order and on any machine;
// lower is likelier.
using Score = std::int64_t;

// The cost of `pair`, its first byte times 256 plus its second, in `model`.
int PairCost(const LanguageModel& model, std::size_t pair);

// The pooled cost, the best any model gives, of `byte` on its own and of `pair`.
// Looked up where they are used: every shift of every reading costs a look-up a pair.
inline int PooledByte(std::size_t byte) { return kPooledBytes[byte]; }
inline int PooledPair(std::size_t pair) { return kPooledPairs[pair]; }

// The pooled score of `text` by its pairs: how well it reads as any language.
Score PooledScore(std::string_view text);

// What a text in capitals alone costs on top of the same text in small letters: about
// one text in thirty is written so, in headings and warnings.
constexpr Score kInCapitalsCost = static_cast<Score>(3.4 * kCostScale);

// The pooled score of `text`, or for a text in capitals alone, which the tables hold too
// seldom to tell from garbage, of the same text in `small` letters, its InSmallLetters
// (found here when not given).
Score PooledScoreAsRead(std::string_view text, const std::optional<std::string>& small);
Score PooledScoreAsRead(std::string_view text);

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
Score ModelCost(const LanguageModel& model);

// The `wanted` models, at most kModelsPerShortReading, that fit `counts`, how often each
// byte occurs in a text, best first; null after the last when there are fewer.
Models ModelsForBytes(const std::array<Score, 256>& counts, std::size_t wanted);

// How closely a reading is scored: in all the models that fit it (kWhole); in the one
// model that fits its pairs best, for a first sifting (kSifting); or in the one that fits
// its bytes best, the cheapest look, for the head of a long text that has only to be
// told from its readings in other encodings (kGlance).
enum class Look { kWhole, kSifting, kGlance };

// The reading scored by runs of three bytes in the model it reads best in, or for a
// text in capitals alone, as the same text in small letters; with kWhole, where loading
// took out `lost`, a letter, a digit, a sign or a space, as the text read with it put
// back where that reads better. A look short of kWhole gives a score no better than the
// whole one.
Score BestTripleScore(std::string_view reading, std::optional<unsigned char> lost, Look look);

// A reading is scored by the best of `models` models, or a short one by all of them
// together, each as likely beforehand as the others: this much of a log-chance is taken
// off for that, which keeps a text in no language from reading better for the models.
double LookedElsewhere(std::size_t models);

// The constants of the models' look-up, in a fixed order, for the digest of what the
// calibration was fitted with.
std::vector<double> ModelConstants();
