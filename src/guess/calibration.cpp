#include "guess/calibration.h"

#include <algorithm>
#include <cmath>

#include "guess/generated/calibration.h"

double LogOdds(double chance) {
  const double held = std::clamp(chance, 1e-300, 1 - 1e-16);
  return std::log(held) - std::log1p(-held);
}

namespace {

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

double CalibratedFigure(double modelled, std::uint64_t length) {
  const CalibrationCurve* const curve = CurveFor(length);
  if (curve == nullptr || curve->pointCount == 0) {
    return modelled;
  }
  const double odds = LogOdds(modelled);
  const CalibrationPoint* const begin = curve->points;
  const CalibrationPoint* const end = curve->points + curve->pointCount;
  const CalibrationPoint* const above =
      std::find_if(begin, end, [odds](const CalibrationPoint& point) { return point.odds > odds; });
  if (above == begin) {
    // Below the first step, where the tuning samples held few chances, the figure falls
    // with the odds.
    return begin->right * std::exp(odds - begin->odds);
  }
  return (above - 1)->right;
}

void CalibrateRanking(std::vector<Candidate>& ranked, std::uint64_t length) {
  Candidate& first = ranked.front();
  const double calibrated = CalibratedFigure(first.confidence, length);
  const double rest = 1 - first.confidence;
  const double scale = rest > 0 ? (1 - calibrated) / rest : 0;
  for (Candidate& candidate : ranked) {
    candidate.confidence = std::min(candidate.confidence * scale, calibrated);
  }
  first.confidence = calibrated;
}
