// A target over many stretches is judged only once it holds enough of them, and met up
// to its bound; a band of printed figures is judged from kCalibratedCount first
// candidates and met within kCalibrationPoints of its share right.
#include <gtest/gtest.h>

#include <cmath>

#include "targets.h"

namespace {

constexpr ShareTarget kTarget = {"sure wrong", 0.005, 20'000};

TEST(ShareTargetTest, IsJudgedFromItsSizeAndMetUpToItsBound) {
  struct Case {
    long count;
    long stretches;
    bool judged;
    bool met;
  } const cases[] = {
      {0, 0, false, true},           // nothing drawn
      {1'000, 19'999, false, true},  // far over the bound, but too few to judge
      {100, 20'000, true, true},     // exactly at the bound
      {101, 20'000, true, false},   {0, 20'000, true, true},
      {150, 30'000, true, true},    {151, 30'000, true, false},
  };
  for (const Case& c : cases) {
    const Judged judged = JudgeShare(kTarget, c.count, c.stretches);
    EXPECT_EQ(judged.judged, c.judged) << c.count << " of " << c.stretches;
    EXPECT_EQ(judged.met, c.met) << c.count << " of " << c.stretches;
  }
}

TEST(ShareTargetTest, PrintsTheShareWithTheStandardErrorOfIndependentStretches) {
  const Judged judged = JudgeShare(kTarget, 100, 20'000);
  EXPECT_DOUBLE_EQ(judged.share, 0.005);
  EXPECT_NEAR(judged.standardError, std::sqrt(0.005 * 0.995 / 20'000), 1e-12);
  EXPECT_EQ(JudgeShare(kTarget, 0, 20'000).standardError, 0);
}

TEST(CalibratedBandTest, IsJudgedFromItsSizeAndMetWithinItsPoints) {
  struct Case {
    long count;
    long right;
    double meanPrinted;  // percent
    bool judged;
    bool met;
  } const cases[] = {
      {kCalibratedCount - 1, 0, 95, false, true},  // all wrong at 95%, but too few
      {kCalibratedCount, 900, 95, true, true},     // 90% right: exactly 5 points off
      {kCalibratedCount, 899, 95, true, false},
      {kCalibratedCount, 1000, 95, true, true},  // 5 points under the share right
      {kCalibratedCount, 850, 85, true, true},
      {2 * kCalibratedCount, 1500, 69, true, false},
      {0, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    const JudgedBand band =
        JudgeBand(c.count, c.right, c.meanPrinted * static_cast<double>(c.count));
    EXPECT_EQ(band.judged, c.judged) << c.right << " of " << c.count << " at " << c.meanPrinted;
    EXPECT_EQ(band.met, c.met) << c.right << " of " << c.count << " at " << c.meanPrinted;
    if (c.count > 0) {
      EXPECT_NEAR(band.printed, c.meanPrinted, 1e-9);
      EXPECT_NEAR(band.right, 100.0 * static_cast<double>(c.right) / static_cast<double>(c.count),
                  1e-9);
    }
  }
  const JudgedBand half = JudgeBand(kCalibratedCount, kCalibratedCount / 2, 0);
  EXPECT_NEAR(half.standardError, 100 * std::sqrt(0.25 / kCalibratedCount), 1e-9);
}

}  // namespace
