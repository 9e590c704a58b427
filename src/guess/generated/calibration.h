// The curves the first candidate's figure is mapped through, one for each length of
// text the tuning samples were measured at, fitted by `guess_accuracy --fit` (`make
// calibration`), which writes calibration.cpp beside this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// A step of a curve: from this chance up to the next point's, the figure printed.
struct CalibrationPoint {
  double odds;   // the log-odds of the chance the models gave, ascending
  double right;  // the share of first candidates given such chances that were right
};

struct CalibrationCurve {
  std::uint64_t fromLength;  // the shortest text it maps, in bytes; ascending
  const CalibrationPoint* points;
  std::size_t pointCount;
};

extern const CalibrationCurve kCalibrationCurves[];
extern const std::size_t kCalibrationCurveCount;

// FittedToDigest() as it was when the curves were fitted.
extern const std::uint64_t kCalibrationFittedTo;
