// Starts quillrot-guess as a shell would, with its arguments, its standard input and a
// folder of its own, and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

struct GuessOutcome {
  int exitStatus = -1;  // -1 when it did not exit by itself
  // Windows' CR LF line ends read as LF.
  std::string out;
  std::string err;
};

// Runs the program in `folder` with `args`, `input` as its standard input, and its
// standard output going to `outputTo` when that is not empty. The program is the one
// built with these tests, or QUILLROT_GUESS_COMMAND split at spaces when that is set
// (an emulator and a Windows build, say).
GuessOutcome RunGuess(const std::filesystem::path& folder, const std::vector<std::string>& args,
                      const std::string& input, const std::filesystem::path& outputTo = {});

// Runs quillrot in `folder` with `answers` as its standard input, to make a file for the
// guess to read: the one built with these tests, or QUILLROT_COMMAND split at spaces
// when that is set, so that a Windows build's files are read by its own guess.
GuessOutcome RunQuillrot(const std::filesystem::path& folder, const std::string& answers);
