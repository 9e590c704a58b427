/*
 * Turns raw counts into shares with a binomial standard error, and lets a verdict fail only once
 * the sample is large enough; the error is reported but plays no part in the verdict.
 */
#include "targets.h"

#include <cmath>

namespace {

// Both callers return early on a count of 0, which would divide by zero here. A share of 0.1 over
// 900 gives sqrt(0.09 / 900) = 0.01.
double StandardError(double share, long count) {
  return std::sqrt(share * (1 - share) / static_cast<double>(count));
}

}  // namespace

Judged JudgeShare(const ShareTarget& target, long count, long stretches) {
  Judged judged;
  if (stretches <= 0) {
    return judged;
  }
  judged.share = static_cast<double>(count) / static_cast<double>(stretches);
  judged.standardError = StandardError(judged.share, stretches);
  judged.judged = stretches >= target.fewest;
  judged.met = !judged.judged || judged.share <= target.most;
  return judged;
}

JudgedBand JudgeBand(long count, long right, double printedSum) {
  JudgedBand band;
  if (count <= 0) {
    return band;
  }
  const double share = static_cast<double>(right) / static_cast<double>(count);
  band.printed = printedSum / static_cast<double>(count);
  band.right = 100 * share;
  band.standardError = 100 * StandardError(share, count);
  band.judged = count >= kCalibratedCount;
  // Both figures are in percent: 930 right of 1000 with a printedSum of 97000 compares 93 with 97,
  // and 4 points apart is met.
  band.met = !band.judged || std::abs(band.right - band.printed) <= kCalibrationPoints;
  return band;
}
