#include "guess/no_language.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

std::optional<std::size_t> MostCommonOfMost(const std::array<double, 256>& counts) {
  const auto most = std::max_element(counts.begin(), counts.end());
  const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
  if (*most <= total / 2) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(most - counts.begin());
}

namespace {

// Text in no language that keeps to a few bytes, such as one byte repeated or two
// alternating, is told by how few it keeps to, up to this many.
constexpr std::size_t kFewBytes = 4;
// The weight of each byte in the distribution DrawnFrom draws from.
constexpr double kWeight = 0.5;

// The log-chance of drawing these counts of `counts.size()` bytes from a distribution
// over them that is itself unknown, any one as likely as any other: a Dirichlet one of
// weight one half for each.
double DrawnFrom(const std::vector<double>& counts) {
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

double NoLanguage(const std::array<double, 256>& counts, bool isLong,
                  std::optional<double> oneByteWhereItStands) {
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
  // ShiftGuess weighs it. That is most of a program: under the shift that makes its NULs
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
  const double oneByte = !isLong                ? -std::numeric_limits<double>::infinity()
                         : oneByteWhereItStands ? *oneByteWhereItStands
                                                : OneByteAmongRandom(counts);
  const double kinds = isLong ? 3 : 2;
  const double most = std::max({evenly, fromFew, oneByte});
  return most +
         std::log((std::exp(evenly - most) + std::exp(fromFew - most) + std::exp(oneByte - most)) /
                  kinds);
}

bool CountsKeepToFewBytes(const std::array<double, 256>& counts) {
  const double length = std::accumulate(counts.begin(), counts.end(), 0.0);
  const auto held = static_cast<double>(
      std::count_if(counts.begin(), counts.end(), [](double count) { return count > 0; }));
  return held <= static_cast<double>(kFewBytes) && 4 * held <= length;
}

bool KeepsToFewBytes(std::string_view text) {
  std::array<double, 256> counts{};
  for (const char byte : text) {
    counts[static_cast<unsigned char>(byte)] += 1;
  }
  return CountsKeepToFewBytes(counts);
}

std::vector<double> NoLanguageConstants() { return {static_cast<double>(kFewBytes), kWeight}; }
