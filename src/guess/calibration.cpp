/*
 * Corrects the confidence of a ranking's first candidate with a step curve over log odds, chosen
 * by the text's length, and spreads the change over the other candidates. Separately, it digests
 * the model tables and ranking constants into one number that shows when they have changed.
 */
#include "guess/calibration.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <string>

#include "guess/generated/calibration.h"
#include "guess/generated/tables.h"

double LogOdds(double chance) {
  // Keeps both logarithms finite: a chance of 0 gives about -691 and a chance of 1 about 36.7.
  const double held = std::clamp(chance, 1e-300, 1 - 1e-16);
  return std::log(held) - std::log1p(-held);
}

namespace {

// FNV-1a, over bytes as the tables hold them, so that every machine gets one digest.
class Digest {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      value_ = (value_ ^ byte) * kPrime;
    }
  }
  template <typename Number>
  void AddNumbers(std::span<const Number> numbers) {
    for (const Number number : numbers) {
      for (std::size_t i = 0; i < sizeof(Number); ++i) {
        // Shifting takes the low byte first whatever the machine's byte order: 0x0102 adds 0x02,
        // then 0x01.
        const auto byte = static_cast<std::uint8_t>(static_cast<std::uint64_t>(number) >> (8 * i));
        value_ = (value_ ^ byte) * kPrime;
      }
    }
  }
  // A constant by the bits of its double, which are the same on every machine.
  void AddConstant(double constant) {
    const std::array<std::uint64_t, 1> bits = {std::bit_cast<std::uint64_t>(constant)};
    AddNumbers(std::span<const std::uint64_t>(bits));
  }
  std::uint64_t Value() const { return value_; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3;
  std::uint64_t value_ = 0xcbf29ce484222325;
};

// The last curve that fits wins, so the curves must stand in ascending order of fromLength. Null
// means that the length is below that of every curve.
const CalibrationCurve* CurveFor(std::uint64_t length) {
  const CalibrationCurve* found = nullptr;
  for (std::size_t i = 0; i < kCalibrationCurveCount; ++i) {
    if (kCalibrationCurves[i].fromLength <= length) {
      found = &kCalibrationCurves[i];
    }
  }
  return found;
}

}  // namespace

std::uint64_t FittedToDigest() {
  Digest digest;
  // Each byte is mixed into the value of those before it, so the order of these calls is part of
  // the digest.
  for (std::size_t i = 0; i < kModelCount; ++i) {
    const LanguageModel& model = kModels[i];
    const std::string name =
        std::string(model.name) + ";" + std::to_string(static_cast<int>(model.kind));
    digest.Add(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    digest.Add(model.bytes);
    digest.Add(model.pairUnseen);
    digest.Add(model.rowOf);
    digest.Add(model.pairRows);
    digest.AddNumbers(std::span<const std::uint16_t>(model.tripleChecks));
    digest.Add(model.tripleCosts);
  }
  digest.Add(kPooledBytes);
  digest.Add(kPooledPairs);
  digest.AddNumbers(std::span<const std::uint32_t>(kDifferenceCounts));
  for (const double constant : RankingConstants()) {
    digest.AddConstant(constant);
  }
  return digest.Value();
}

double CalibratedFigure(double modelled, std::uint64_t length) {
  const CalibrationCurve* const curve = CurveFor(length);
  if (curve == nullptr || curve->pointCount == 0) {
    return modelled;
  }
  const double odds = LogOdds(modelled);
  const CalibrationPoint* const begin = curve->points;
  const CalibrationPoint* const end = curve->points + curve->pointCount;
  // The points must ascend by odds. With points at -1, 0 and 2, odds of exactly 0 stop at the 2,
  // and the point at 0 gives the figure.
  const CalibrationPoint* const above =
      std::find_if(begin, end, [odds](const CalibrationPoint& point) { return point.odds > odds; });
  if (above == begin) {
    // Below the first step, where the tuning samples held few chances, the figure falls
    // with the odds.
    return begin->right * std::exp(odds - begin->odds);
  }
  // Past the last point the search returns the end, so the last step holds for all higher odds.
  return (above - 1)->right;
}

void CalibrateRanking(std::vector<Candidate>& ranked, std::uint64_t length) {
  Candidate& first = ranked.front();
  const double calibrated = CalibratedFigure(first.confidence, length);
  const double rest = 1 - first.confidence;
  const double scale = rest > 0 ? (1 - calibrated) / rest : 0;
  for (Candidate& candidate : ranked) {
    // The cap keeps the others from overtaking the first when its figure falls far; the sum may
    // then be below 1.
    candidate.confidence = std::min(candidate.confidence * scale, calibrated);
  }
  // The loop has scaled the first candidate too, so its own figure is set last.
  first.confidence = calibrated;
}
