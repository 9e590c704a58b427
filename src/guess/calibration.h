// The figure quillrot-guess prints for its first candidate, made to mean what it says:
// the models' own chance, mapped onto how often first candidates given that chance were
// right on the tuning samples, which neither training nor `make accuracy` uses. A
// chance means more the longer the text, so each length of text has its own mapping.
#pragma once

#include <cstdint>
#include <vector>

#include "guess/ranking.h"

// The figure, from 0 to 1, for the first candidate of a text of `length` bytes whose
// models gave it `modelled`, by the curve fitted on the tuning stretches nearest in
// length. It never falls as `modelled` rises; below the curve's first step, lower than
// all but a few of the chances the tuning samples held, it falls in proportion to the
// odds, so that a file in no language keeps a figure near 0. A text shorter than any
// curve's keeps `modelled`.
double CalibratedFigure(double modelled, std::uint64_t length);

// The digest of what the calibration was fitted with: the tables and the constants of
// RankingConstants. `make calibration` records it beside the curves it fits, as
// kCalibrationFittedTo, and a test holds the two alike, so that neither changes without
// the calibration fitted again.
std::uint64_t FittedToDigest();

// The log-odds of `chance`, log(chance / (1 - chance)), held within what a double can
// tell from 0 and 1, so that it is finite: what the calibration maps from.
double LogOdds(double chance);

// Maps the first of `ranked`, a text of `length` bytes, to its CalibratedFigure, and
// scales the others so that all still add up to at most 1 and none passes the first.
void CalibrateRanking(std::vector<Candidate>& ranked, std::uint64_t length);
