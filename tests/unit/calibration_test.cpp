// The calibrated figure keeps the order of the models' chances, goes through the
// points fitted on the tuning samples, and keeps a chance below them near 0.
#include "guess/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "guess/generated/calibration.h"

namespace {

// The chances at the points, between them and around them, in order.
std::vector<double> ChancesAroundThePoints() {
  std::vector<double> chances = {0, 1};
  for (std::size_t i = 0; i < kCalibrationPointCount; ++i) {
    const double at = kCalibrationPoints[i].modelled;
    const double before = i == 0 ? 0 : kCalibrationPoints[i - 1].modelled;
    for (const double along : {0.0, 0.25, 0.5, 0.75}) {
      chances.push_back(before + along * (at - before));
    }
    chances.push_back(at);
  }
  std::sort(chances.begin(), chances.end());
  return chances;
}

TEST(CalibratedFigureTest, NeverFallsAsTheChanceRises) {
  double last = 0;
  for (const double chance : ChancesAroundThePoints()) {
    const double figure = CalibratedFigure(chance);
    EXPECT_GE(figure, last) << "at " << chance;
    EXPECT_LE(figure, 1.0) << "at " << chance;
    last = figure;
  }
  EXPECT_EQ(CalibratedFigure(1), 1.0);
}

TEST(CalibratedFigureTest, GoesThroughEachPoint) {
  for (std::size_t i = 0; i < kCalibrationPointCount; ++i) {
    const CalibrationPoint& point = kCalibrationPoints[i];
    // Of points at the same chance, the last holds the figure.
    if (i + 1 < kCalibrationPointCount && kCalibrationPoints[i + 1].modelled == point.modelled) {
      continue;
    }
    EXPECT_DOUBLE_EQ(CalibratedFigure(point.modelled), point.right) << "point " << i;
  }
}

TEST(CalibratedFigureTest, KeepsAChanceBelowThePointsInProportion) {
  const CalibrationPoint& first = kCalibrationPoints[0];
  EXPECT_EQ(CalibratedFigure(0), 0.0);
  EXPECT_DOUBLE_EQ(CalibratedFigure(first.modelled / 4), first.right / 4);
}

}  // namespace
