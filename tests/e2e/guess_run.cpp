#include "guess_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(60);

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartInChild(const std::vector<std::string>& command, const fs::path& folder,
                               const fs::path& in, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  const int input = open(in.c_str(), O_RDONLY);
  const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
      dup2(errors, 2) < 0 || chdir(folder.c_str()) != 0) {
    _exit(126);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

int WaitWithTimeLimit(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the program did not end within the time limit";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

namespace {

GuessOutcome RunCommand(const std::vector<std::string>& command, const fs::path& folder,
                        const std::string& input, const fs::path& outputTo) {
  const fs::path harness = folder.parent_path();
  const fs::path in = harness / "input";
  const fs::path out = outputTo.empty() ? harness / "output" : outputTo;
  const fs::path err = harness / "errors";
  std::ofstream(in, std::ios::binary) << input;

  GuessOutcome outcome;
  const pid_t child = fork();
  if (child == 0) {
    StartInChild(command, folder, in, out, err);
  }
  if (child < 0) {
    ADD_FAILURE() << "cannot start " << command.front();
    return outcome;
  }
  outcome.exitStatus = WaitWithTimeLimit(child);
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
