#include "quillrot_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(60);

void Spill(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartInChild(const std::vector<std::string>& command, const fs::path& folder,
                               const fs::path& in, const fs::path& out, const fs::path& err,
                               const RunLimits& limits) {
  std::vector<char*> argv;
  for (const std::string& word : limits.prefix) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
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
  // A run ended by a signal such as SIGQUIT must not leave a core file in its folder.
  const rlimit noCore{0, 0};
  if (setrlimit(RLIMIT_CORE, &noCore) != 0) {
    _exit(126);
  }
  if (limits.umask) {
    umask(static_cast<mode_t>(*limits.umask));
  }
  if (limits.addressSpace) {
    const rlimit cap{*limits.addressSpace, *limits.addressSpace};
    if (setrlimit(RLIMIT_AS, &cap) != 0) {
      _exit(126);
    }
  }
  if (limits.fileSize) {
    const rlimit cap{*limits.fileSize, *limits.fileSize};
    // The signal at its default, as a user's shell leaves it, which ends the run unless
    // the tool itself keeps it from doing so.
    if (setrlimit(RLIMIT_FSIZE, &cap) != 0 || signal(SIGXFSZ, SIG_DFL) == SIG_ERR) {
      _exit(126);
    }
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

// The command processor's own words, whatever its version says after them.
constexpr std::string_view kWindowsPause = "Press any key to continue";

// Checks that every line end is CR LF and that the pause came after everything else,
// and gives the text as a POSIX console shows it, without the pause.
std::string FromWindowsConsole(const std::string& console) {
  const std::size_t pause = console.rfind(kWindowsPause);
  EXPECT_NE(pause, std::string::npos) << "no pause ended the run";
  return FromCrLf(console.substr(0, pause));
}

// Fills in the exit status, or the signal that ended the run.
void WaitWithTimeLimit(pid_t child, Outcome& outcome) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "quillrot did not end within the time limit";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) {
    outcome.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
}

}  // namespace

std::vector<std::string> QuillrotCommand() {
  return CommandLine("QUILLROT_COMMAND", QUILLROT_BINARY);
}

bool RunsBuiltBinary() { return QuillrotCommand() == std::vector<std::string>{QUILLROT_BINARY}; }

bool TargetIs(On platforms) {
  return platforms == On::kEvery || (platforms == On::kWindows) == TargetIsWindows();
}

std::string NullDevice() { return TargetIsWindows() ? "NUL" : "/dev/null"; }

std::string AsWritten(std::string_view bytes) {
  std::string written;
  for (const char byte : bytes) {
    if (byte == '\n' && TargetIsWindows()) {
      written += '\r';
    }
    written += byte;
  }
  return written;
}

std::vector<std::string> Unprivileged() {
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

Outcome RunQuillrot(const fs::path& folder, std::string_view answers, const RunLimits& limits,
                    const std::function<void(int)>& meanwhile) {
  const fs::path in = folder.parent_path() / "answers";
  Spill(in, answers);
  return RunQuillrotOn(folder, in, limits, meanwhile);
}

Outcome RunQuillrotOn(const fs::path& folder, const fs::path& in, const RunLimits& limits,
                      const std::function<void(int)>& meanwhile) {
  const fs::path harness = folder.parent_path();
  const fs::path out = harness / "console";
  const fs::path err = harness / "errors";
  const std::vector<std::string> command = QuillrotCommand();

  const pid_t child = fork();
  if (child == 0) {
    StartInChild(command, folder, in, out, err, limits);
  }
  Outcome outcome;
  if (child < 0) {
    ADD_FAILURE() << "cannot start quillrot";
    return outcome;
  }
  if (meanwhile) {
    meanwhile(child);
  }
  WaitWithTimeLimit(child, outcome);
  outcome.console = Slurp(out);
  EXPECT_EQ(Slurp(err), "") << "quillrot wrote to standard error";
  if (TargetIsWindows()) {
    outcome.console = FromWindowsConsole(outcome.console);
  }
  return outcome;
}

void QuillrotTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "quillrot-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root = pattern;
  folder = root / "work";
  fs::create_directory(folder);
}

void QuillrotTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

void QuillrotTest::WriteFile(const std::string& name, std::string_view bytes) const {
  Spill(folder / name, bytes);
}

std::string QuillrotTest::ReadFile(const std::string& name) const { return Slurp(folder / name); }

bool QuillrotTest::Exists(const std::string& name) const { return fs::exists(folder / name); }

std::vector<std::string> QuillrotTest::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Outcome QuillrotTest::Run(std::string_view answers, const RunLimits& limits,
                          const std::function<void(int)>& meanwhile) const {
  return RunQuillrot(folder, answers, limits, meanwhile);
}

namespace say {

std::string Start() {
  return "NOTE: DO NOT USE 0 SHIFT FOR FILES LARGER THAN 10-20 LINES!\n\n"
         "Please enter the name of the file you wish to Quillrot: ";
}

std::string Loaded(const std::string& name, const std::string& size, std::int64_t lines,
                   std::int64_t chars) {
  const std::string rule(37, '-');
  return "\n" + name + " opened successfully...\nReading file...\n\n\n\nReading file complete.\n" +
         rule + "\n-> File:\t" + name + "\n-> Size:\t" + size + " bytes\n-> Lines:\t" +
         std::to_string(lines) + "\n-> Characters:\t" + std::to_string(chars) + "\n" + rule + "\n" +
         ShiftPrompt();
}

std::string ShiftPrompt() { return "\n\nPlease enter the desired Quillrot (0 for unknown): "; }

std::string NotAWholeNumber() {
  return "\nPlease enter a whole number from -2147483648 to 2147483647.";
}

std::string NamePrompt() { return "\n\nPlease enter the desired output filename: "; }

std::string Shifted(const std::string& name, std::int32_t shift) {
  return "\nShifting " + name + " with a Quillrot of " + std::to_string(shift) +
         "...\n\nShifting complete...\n\n";
}

std::string End() {
  // Windows' command processor has its own pause, which the harness takes off.
  return TargetIsWindows() ? "\n" : "\nPress any key to continue . . . \n";
}

}  // namespace say

std::string ExpectedOutput(std::string_view text, std::int32_t shift) {
  return AsWritten(OutputByTheRules(text, shift));
}
