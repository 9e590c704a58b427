// The points the first candidate's figure is mapped through, fitted on the tuning
// samples by `guess_accuracy --fit` (`make calibration`), which writes
// calibration.cpp beside this header.
#pragma once

#include <cstddef>
#include <iterator>

struct CalibrationPoint {
  double odds;      // the log-odds of the chance the models gave, ascending
  double right;     // the share of such first candidates that were right
};

extern const CalibrationPoint kCalibrationPoints[];
extern const std::size_t kCalibrationPointCount;
