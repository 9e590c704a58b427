// The calibrated figure keeps the order of the models' chances, steps through the
// points fitted on the tuning samples for the text's length, and keeps a chance below
// them near 0. The points stand at log-odds, which the tests turn back into chances.
#include "guess/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "guess/generated/calibration.h"

namespace {

// The chance whose log-odds are `odds`.
double ChanceAt(double odds) { return 1 / (1 + std::exp(-odds)); }

// The lengths of text each curve maps: its first and its last.
std::vector<std::pair<std::uint64_t, std::uint64_t>> LengthsOfEachCurve() {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lengths;
  for (std::size_t i = 0; i < kCalibrationCurveCount; ++i) {
    const std::uint64_t last = i + 1 < kCalibrationCurveCount
                                   ? kCalibrationCurves[i + 1].fromLength - 1
                                   : std::uint64_t{1} << 40;
    lengths.emplace_back(kCalibrationCurves[i].fromLength, last);
  }
  return lengths;
}

TEST(CalibratedFigureTest, TheCurvesAreInOrderOfLength) {
  ASSERT_GT(kCalibrationCurveCount, 0U);
  for (std::size_t i = 0; i < kCalibrationCurveCount; ++i) {
    EXPECT_GT(kCalibrationCurves[i].pointCount, 0U) << "curve " << i;
    if (i > 0) {
      EXPECT_GT(kCalibrationCurves[i].fromLength, kCalibrationCurves[i - 1].fromLength);
    }
  }
  EXPECT_EQ(CalibratedFigure(0.25, kCalibrationCurves[0].fromLength - 1), 0.25);
}

// At each point, and from it up to the next, a curve gives the point's share, at the
// first and the last length it maps; the shares never fall.
TEST(CalibratedFigureTest, StepsThroughEachPointOfItsLength) {
  const auto lengths = LengthsOfEachCurve();
  for (std::size_t i = 0; i < kCalibrationCurveCount; ++i) {
    const CalibrationCurve& curve = kCalibrationCurves[i];
    for (const std::uint64_t length : {lengths[i].first, lengths[i].second}) {
      double last = 0;
      for (std::size_t p = 0; p < curve.pointCount; ++p) {
        const CalibrationPoint& point = curve.points[p];
        const double next = p + 1 < curve.pointCount ? curve.points[p + 1].odds : point.odds + 1;
        for (const double odds : {point.odds, (point.odds + next) / 2}) {
          const double chance = ChanceAt(odds);
          if (LogOdds(chance) < odds) {
            continue;  // so near 1 that a double cannot hold the chance exactly
          }
          const double figure = CalibratedFigure(chance, length);
          EXPECT_NEAR(figure, point.right, 1e-9)
              << "curve " << i << ", length " << length << ", point " << p << ", odds " << odds;
          EXPECT_GE(figure, last);
          last = figure;
        }
      }
      EXPECT_NEAR(CalibratedFigure(1, length), curve.points[curve.pointCount - 1].right, 1e-9);
    }
  }
}

// Below a curve's first point the figure falls with the odds: a quarter of the odds, a
// quarter of the figure.
TEST(CalibratedFigureTest, KeepsAChanceBelowThePointsInProportion) {
  for (std::size_t i = 0; i < kCalibrationCurveCount; ++i) {
    const CalibrationCurve& curve = kCalibrationCurves[i];
    const CalibrationPoint& lowest = curve.points[0];
    EXPECT_LT(CalibratedFigure(0, curve.fromLength), 1e-100);
    const double quarter = ChanceAt(lowest.odds - std::log(4.0));
    EXPECT_NEAR(CalibratedFigure(quarter, curve.fromLength), lowest.right / 4, 1e-9)
        << "curve " << i;
  }
}

}  // namespace

// The curves were fitted with the tables and the constants the program has: a change of
// either needs `make calibration` to fit them again.
TEST(CalibrationDigestTest, IsOfTheTablesAndConstantsTheCurvesWereFittedWith) {
  EXPECT_EQ(FittedToDigest(), kCalibrationFittedTo)
      << "the tables or the ranking's constants changed since the calibration was fitted: "
         "run make calibration";
}
