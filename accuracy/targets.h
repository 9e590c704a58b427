// How the accuracy tool judges a figure drawn from many stretches at once: a share of
// them that must stay under a bound, and a band of printed figures that must say how
// often it is right. Each is judged only over enough stretches that noise cannot
// decide it; over fewer it is printed and left unjudged.
#pragma once

#include <string_view>

// A share of stretches (wrong first candidates printed sure, say) that may be at most
// `most`, judged over `fewest` stretches or more.
struct ShareTarget {
  std::string_view name;
  double most;
  long fewest;
};

struct Judged {
  double share = 0;          // the figure measured
  double standardError = 0;  // of the figure, as a share of independent stretches
  bool judged = false;       // over enough stretches to be judged
  bool met = true;           // judged and within the target, or not judged
};

// The share `count` of `stretches` held to the target. Nothing is judged over no
// stretches, and the figure is then 0.
Judged JudgeShare(const ShareTarget& target, long count, long stretches);

// A band of printed figures is judged when it holds this many first candidates or
// more, and met when the share of them right is within kCalibrationPoints of their mean
// printed figure.
constexpr long kCalibratedCount = 1000;
constexpr double kCalibrationPoints = 5;

struct JudgedBand {
  double printed = 0;        // the mean printed figure, in percent
  double right = 0;          // the share right, in percent
  double standardError = 0;  // of the share right, in points
  bool judged = false;
  bool met = true;
};

// The band of `count` first candidates, `right` of them right, whose printed figures
// (in percent) add up to `printedSum`.
JudgedBand JudgeBand(long count, long right, double printedSum);
