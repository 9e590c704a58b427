// The points the first candidate's figure is mapped through, fitted on the tuning
// samples by `guess_accuracy --fit` (`make calibration`), which writes
// calibration.cpp beside this header.
#pragma once

#include <cstddef>
#include <iterator>

struct CalibrationPoint {
  double modelled;  // the chance the models gave, ascending from point to point
  double right;     // the share of such first candidates that were right
};

extern const CalibrationPoint kCalibrationPoints[];
extern const std::size_t kCalibrationPointCount;
