/*
 * Runs a program as a child process whose standard streams are files, and hands back its exit
 * status and what it wrote. The two public calls just choose the command line; RunCommand does the
 * work for both. It keeps its files "input", "output" and "errors" in the parent of the working
 * folder, so they do not mix with the program's own, and two runs under one parent must not
 * overlap.
 */
#include "guess_run.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

GuessOutcome RunCommand(const std::vector<std::string>& command, const fs::path& folder,
                        const std::string& input, const fs::path& outputTo) {
  const fs::path harness = folder.parent_path();
  const fs::path in = harness / "input";
  const fs::path out = outputTo.empty() ? harness / "output" : outputTo;
  const fs::path err = harness / "errors";
  // The temporary stream is closed at the end of this statement, so the input is complete on disk
  // before the child opens it.
  std::ofstream(in, std::ios::binary) << input;

  GuessOutcome outcome;
  outcome.exitStatus = RunChild(command, folder, {.in = in, .out = out, .err = err}).exitStatus;
  // Output sent to a file of the caller's stays there for the caller to read, with its line ends
  // untouched; `out` is then empty.
  outcome.out = outputTo.empty() ? Slurp(out) : "";
  outcome.err = Slurp(err);
  if (TargetIsWindows()) {
    outcome.out = FromCrLf(outcome.out);
    outcome.err = FromCrLf(outcome.err);
  }
  return outcome;
}

}  // namespace

GuessOutcome RunGuess(const fs::path& folder, const std::vector<std::string>& args,
                      const std::string& input, const fs::path& outputTo) {
  std::vector<std::string> command = CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(command, folder, input, outputTo);
}

GuessOutcome RunQuillrot(const fs::path& folder, const std::string& answers) {
  return RunCommand(CommandLine("QUILLROT_COMMAND", QUILLROT_BINARY), folder, answers, {});
}
