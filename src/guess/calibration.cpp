#include "guess/calibration.h"

#include <algorithm>
#include <cmath>

#include "guess/generated/calibration.h"

double LogOdds(double chance) {
  const double held = std::clamp(chance, 1e-300, 1 - 1e-16);
  return std::log(held) - std::log1p(-held);
}

double CalibratedFigure(double modelled) {
  if (kCalibrationPointCount == 0) {
    return modelled;
  }
  const double odds = LogOdds(modelled);
  const CalibrationPoint* const begin = kCalibrationPoints;
  const CalibrationPoint* const end = kCalibrationPoints + kCalibrationPointCount;
  const CalibrationPoint* const above =
      std::find_if(begin, end, [odds](const CalibrationPoint& point) { return point.odds > odds; });
  if (above == begin) {
    // Below every chance the tuning samples held, the figure falls with the chance.
    return above->right * std::exp(odds - above->odds);
  }
  const CalibrationPoint& below = *(above - 1);
  if (above == end) {
    return below.right;
  }
  const double along = (odds - below.odds) / (above->odds - below.odds);
  return below.right + along * (above->right - below.right);
}
