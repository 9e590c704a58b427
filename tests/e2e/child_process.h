// What the end-to-end harnesses share for starting a program under test and reading
// what it left behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The command line that starts the program: the words of the environment variable
// `variable`, split at spaces, when it is set (an emulator and an executable built for
// another platform, say), `builtIn` otherwise.
std::vector<std::string> CommandLine(const char* variable, const std::string& builtIn);

// True when the programs under test are Windows builds (QUILLROT_TARGET=windows), whose
// console and output files are written in text mode and whose input ends at Ctrl-Z.
bool TargetIsWindows();

// The whole file, empty when it cannot be read.
std::string Slurp(const std::filesystem::path& path);

// `console` with each CR LF read as LF. Fails the test at an LF without its CR, since a
// Windows build writes none.
std::string FromCrLf(const std::string& console);
