#include "guess/calibration.h"

#include <algorithm>

#include "guess/generated/calibration.h"

double CalibratedFigure(double modelled) {
  if (kCalibrationPointCount == 0) {
    return modelled;
  }
  const CalibrationPoint* const begin = kCalibrationPoints;
  const CalibrationPoint* const end = kCalibrationPoints + kCalibrationPointCount;
  const CalibrationPoint* const above = std::find_if(
      begin, end, [modelled](const CalibrationPoint& point) { return point.modelled > modelled; });
  if (above == begin) {
    return modelled * above->right / above->modelled;
  }
  const CalibrationPoint& below = *(above - 1);
  if (above == end) {
    return below.right +
           (modelled - below.modelled) * (1 - below.right) / std::max(1 - below.modelled, 1e-12);
  }
  const double along = (modelled - below.modelled) / (above->modelled - below.modelled);
  return below.right + along * (above->right - below.right);
}
