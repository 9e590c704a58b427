// quillrot-guess's command line, read as GNU tools read theirs: options and files in
// any order, `--` ending the options, short options bundled (`-dn5`), long ones
// abbreviated while they name one option (`--to 2`), and values after `=` or in the
// next word. The reading is the same on every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Options {
  enum class Action { kGuess, kHelp, kVersion };
  Action action = Action::kGuess;
  int top = 3;
  std::optional<std::string> crib{};
  bool decode = false;
  bool quiet = false;                // no note on standard error, only what went wrong
  std::vector<std::string> files{};  // in the order given; "-" is standard input
};

// Reads the words of a command line after the program's name. Options are read in
// order, and --help or --version acts where it stands: what follows it is not read.
// Without a FILE, the one file is "-". Gives nothing, with `problem` saying in a
// sentence what is wrong, when the command line cannot be followed.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& words,
                                    std::string& problem);

// A command-line word as messages show it: quoted, escaped as the preview escapes
// bytes, and cut after 60 characters, since it may be long and may hold anything.
std::string Quoted(std::string_view word);
