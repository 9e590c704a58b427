// The calibrated figure keeps the order of the models' chances, goes through the
// points fitted on the tuning samples, and keeps a chance below them near 0. The
// points stand at log-odds, which the tests turn back into chances.
#include "guess/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "guess/generated/calibration.h"

namespace {

// The chance whose log-odds a point stands at.
double ChanceAt(const CalibrationPoint& point) { return 1 / (1 + std::exp(-point.odds)); }

// The chances at the points, between them and around them, in order.
std::vector<double> ChancesAroundThePoints() {
  std::vector<double> chances = {0, 1};
  for (std::size_t i = 0; i < kCalibrationPointCount; ++i) {
    const double at = ChanceAt(kCalibrationPoints[i]);
    const double before = i == 0 ? 0 : ChanceAt(kCalibrationPoints[i - 1]);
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
  EXPECT_NEAR(CalibratedFigure(1), kCalibrationPoints[kCalibrationPointCount - 1].right, 1e-6);
}

TEST(CalibratedFigureTest, GoesThroughEachPoint) {
  for (std::size_t i = 0; i < kCalibrationPointCount; ++i) {
    const CalibrationPoint& point = kCalibrationPoints[i];
    // Of points at the same chance, the last holds the figure.
    if (i + 1 < kCalibrationPointCount && kCalibrationPoints[i + 1].odds == point.odds) {
      continue;
    }
    EXPECT_NEAR(CalibratedFigure(ChanceAt(point)), point.right, 1e-6) << "point " << i;
  }
}

// Below the first point the figure falls with the odds: a quarter of the odds, a
// quarter of the figure.
TEST(CalibratedFigureTest, KeepsAChanceBelowThePointsInProportion) {
  const CalibrationPoint& first = kCalibrationPoints[0];
  EXPECT_LT(CalibratedFigure(0), 1e-100);
  const double quarter = 1 / (1 + std::exp(-(first.odds - std::log(4.0))));
  EXPECT_NEAR(CalibratedFigure(quarter), first.right / 4, 1e-9);
}

}  // namespace
