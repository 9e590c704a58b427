// The pause at the end of a run. On a terminal: one key pressed after the prompt,
// without Enter and without echo, the rest of the key not left for the shell, and the
// terminal as it was afterwards, also when a signal stops or ends the run. Otherwise:
// one byte of standard input or its end.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "quillrot_run.h"

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(30);
// How long a pause must go on waiting to count as waiting.
constexpr auto kGrace = std::chrono::milliseconds(300);
constexpr char kPausePrompt[] = "Press any key to continue . . . ";

// What the shell that started the tool saw each time the tool stopped or ended.
struct Report {
  int status = 0;           // as waitpid gives it
  tcflag_t localModes = 0;  // the terminal's, at that moment
  // Input left on the terminal for the shell once the tool ended.
  char left[16] = {};
  ssize_t leftCount = 0;
};

std::string LeftForTheShell(const Report& report) {
  return report.leftCount > 0 ? std::string(report.left, static_cast<std::size_t>(report.leftCount))
                              : "";
}

// Reads `bytes` from `file` within the time limit. False when the writer went away.
bool ReadWhole(int file, void* bytes, std::size_t size) {
  auto* at = static_cast<char*>(bytes);
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  while (size > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    pollfd ready{file, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) {
      continue;
    }
    const ssize_t count = read(file, at, size);
    if (count <= 0) {
      return false;
    }
    at += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// Only async-signal-safe calls between fork and exec. The tool runs in a process group
// of its own in the foreground of the terminal, under this small shell, which stays in
// the session as a job-control shell does: without it, the system would ignore Ctrl-Z.
// Its standard input and output are the terminal, unless `input` or `output` is an
// open file to use instead.
[[noreturn]] void RunShell(const char* side, const char* binary, const char* folder, int reports,
                           int input, int output) {
  setsid();
  const int own = open(side, O_RDWR);  // becomes the controlling terminal
  if (own < 0) {
    _exit(126);
  }
  const pid_t tool = fork();
  if (tool == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(own, getpid());
    signal(SIGTTOU, SIG_DFL);
    const rlimit noCore{0, 0};  // SIGQUIT must not leave a core in the folder
    if (setrlimit(RLIMIT_CORE, &noCore) != 0 || dup2(input >= 0 ? input : own, 0) < 0 ||
        dup2(output >= 0 ? output : own, 1) < 0 || dup2(own, 2) < 0 || chdir(folder) != 0) {
      _exit(126);
    }
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (tool < 0 || write(reports, &tool, sizeof tool) != sizeof tool) {
    _exit(126);
  }
  for (;;) {
    Report report;
    if (waitpid(tool, &report.status, WUNTRACED) != tool) {
      _exit(126);
    }
    termios settings{};
    tcgetattr(own, &settings);
    report.localModes = settings.c_lflag;
    if (!WIFSTOPPED(report.status)) {
      // Back in the foreground, as a shell takes it after a job, whatever is still
      // there, a partial line too, is what the shell would read next.
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(own, getpgrp());
      settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      settings.c_cc[VMIN] = 0;
      settings.c_cc[VTIME] = 0;
      tcsetattr(own, TCSANOW, &settings);
      report.leftCount = read(own, report.left, sizeof report.left);
    }
    if (write(reports, &report, sizeof report) != sizeof report) {
      _exit(126);
    }
    if (!WIFSTOPPED(report.status)) {
      _exit(0);
    }
  }
}

// The tool started on a pseudo-terminal of its own, as on a user's console.
class PauseTest : public QuillrotTest {
 protected:
  void SetUp() override {
    QuillrotTest::SetUp();
    if (!RunsBuiltBinary()) {
      GTEST_SKIP() << "the pause on a terminal is this platform's own";
    }
    WriteFile("in.txt", "abc");
    OpenStreamsInstead();
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    before = Settings();
    const std::string side = ptsname(terminal);
    const std::string binary = QuillrotCommand().front();
    const std::string where = folder.string();
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    shell = fork();
    if (shell == 0) {
      close(pipe[0]);
      RunShell(side.c_str(), binary.c_str(), where.c_str(), pipe[1], inputInstead, outputInstead);
    }
    close(pipe[1]);
    reports = pipe[0];
    ASSERT_GT(shell, 0);
    ASSERT_TRUE(ReadWhole(reports, &tool, sizeof tool)) << "the shell did not start the tool";
  }

  void TearDown() override {
    if (tool > 0 && !toolEnded) {
      kill(tool, SIGKILL);
    }
    if (shell > 0) {
      kill(shell, SIGKILL);
      waitpid(shell, nullptr, 0);
    }
    for (const int file : {terminal, reports, inputInstead, outputInstead}) {
      if (file >= 0) {
        close(file);
      }
    }
    QuillrotTest::TearDown();
  }

  // Sets inputInstead or outputInstead, for a tool whose input or output is not the
  // terminal.
  virtual void OpenStreamsInstead() {}

  void Type(std::string_view keys) const {
    ASSERT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Collects what the tool shows until `text` appears or the terminal is closed.
  void ReadUntil(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    while (screen.find(text) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited for: " << text;
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) {
        continue;
      }
      char bytes[4096];
      const ssize_t count = read(terminal, bytes, sizeof bytes);
      if (count <= 0) {
        return;
      }
      screen.append(bytes, static_cast<std::size_t>(count));
    }
  }

  termios Settings() const {
    termios settings{};
    tcgetattr(terminal, &settings);
    return settings;
  }

  void WaitForKeyByKeyInput() const {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    while ((Settings().c_lflag & ICANON) != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "line editing stayed on";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Answers the questions, with `typedAhead` after them, and waits for the pause.
  void AnswerAndWaitForThePause(std::string_view typedAhead = "") {
    ReadUntil("Quillrot: ");
    Type("in.txt\n1\nout.txt\n" + std::string(typedAhead));
    ReadUntil(kPausePrompt);
    WaitForKeyByKeyInput();
  }

  // The next time the tool stops or ends.
  Report NextReport() {
    Report report;
    EXPECT_TRUE(ReadWhole(reports, &report, sizeof report)) << "quillrot is still waiting";
    toolEnded = toolEnded || !WIFSTOPPED(report.status);
    return report;
  }

  bool StillWaiting() const {
    std::this_thread::sleep_for(kGrace);
    pollfd ready{reports, POLLIN, 0};
    return poll(&ready, 1, 0) == 0;
  }

  // Line editing and echo, as the user had them before the run.
  void ExpectTerminalAsBefore(tcflag_t localModes) const {
    EXPECT_EQ(localModes & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  }

  // Set before SetUp: an open file, closed on exec, for the tool's standard input or
  // output instead of the terminal.
  int inputInstead = -1;
  int outputInstead = -1;
  int terminal = -1;
  termios before{};
  pid_t shell = -1;
  pid_t tool = -1;
  bool toolEnded = false;
  int reports = -1;
  std::string screen;
};

struct KeyAtThePause {
  const char* what;
  const char* typedAhead;  // typed right after the answers, before the pause
  const char* key;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const KeyAtThePause& c, std::ostream* out) { *out << c.what; }

class KeyAtThePauseTest : public PauseTest, public testing::WithParamInterface<KeyAtThePause> {};

TEST_P(KeyAtThePauseTest, EndsTheRunAndIsNotLeftForTheShell) {
  const KeyAtThePause& press = GetParam();
  AnswerAndWaitForThePause(press.typedAhead);
  ASSERT_TRUE(StillWaiting());

  Type(press.key);
  const Report report = NextReport();
  ReadUntil("never shown");

  ASSERT_TRUE(WIFEXITED(report.status));
  EXPECT_EQ(WEXITSTATUS(report.status), 0);
  // Only the line end follows the prompt: the key is not echoed.
  EXPECT_EQ(screen.substr(screen.find(kPausePrompt)), std::string(kPausePrompt) + "\r\n");
  ExpectTerminalAsBefore(report.localModes);
  ASSERT_GE(report.leftCount, 0) << "the shell could not read the terminal";
  EXPECT_EQ(LeftForTheShell(report), "");
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAtThePauseTest,
    testing::Values(KeyAtThePause{"OneKey", "", "k"},
                    // An arrow key sends ESC [ A; the pause must take all three bytes.
                    KeyAtThePause{"ArrowKey", "", "\x1b[A"},
                    KeyAtThePause{"KeyTypedBeforeThePause", "x", "k"}),
    [](const testing::TestParamInfo<KeyAtThePause>& test) { return test.param.what; });

struct SignalAtThePause {
  const char* what;
  int signal;
  const char* keys;  // the keys that send it, or null to send it from outside
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SignalAtThePause& c, std::ostream* out) { *out << c.what; }

class SignalAtThePauseTest : public PauseTest,
                             public testing::WithParamInterface<SignalAtThePause> {};

TEST_P(SignalAtThePauseTest, EndsTheRunWithTheTerminalAsItWas) {
  const SignalAtThePause& interrupt = GetParam();
  AnswerAndWaitForThePause();

  if (interrupt.keys != nullptr) {
    Type(interrupt.keys);
  } else {
    ASSERT_EQ(kill(tool, interrupt.signal), 0);
  }
  const Report report = NextReport();

  ASSERT_TRUE(WIFSIGNALED(report.status));
  EXPECT_EQ(WTERMSIG(report.status), interrupt.signal);
  ExpectTerminalAsBefore(report.localModes);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtThePauseTest,
                         testing::Values(SignalAtThePause{"CtrlC", SIGINT, "\x03"},
                                         SignalAtThePause{"CtrlBackslash", SIGQUIT, "\x1c"},
                                         SignalAtThePause{"Terminated", SIGTERM, nullptr},
                                         SignalAtThePause{"HungUp", SIGHUP, nullptr}),
                         [](const testing::TestParamInfo<SignalAtThePause>& test) {
                           return test.param.what;
                         });

TEST_F(PauseTest, CtrlZGivesTheTerminalBackUntilTheRunGoesOn) {
  AnswerAndWaitForThePause();

  Type("\x1a");  // Ctrl-Z
  const Report stopped = NextReport();
  ASSERT_TRUE(WIFSTOPPED(stopped.status));
  EXPECT_EQ(WSTOPSIG(stopped.status), SIGTSTP);
  ExpectTerminalAsBefore(stopped.localModes);

  ASSERT_EQ(kill(tool, SIGCONT), 0);
  WaitForKeyByKeyInput();
  Type("k");
  const Report ended = NextReport();

  ASSERT_TRUE(WIFEXITED(ended.status));
  EXPECT_EQ(WEXITSTATUS(ended.status), 0);
  ExpectTerminalAsBefore(ended.localModes);
}

// Which of the tool's standard input and output is on the terminal.
enum class OnTheTerminal { kInputOnly, kOutputOnly };

std::string Name(OnTheTerminal streams) {
  return streams == OnTheTerminal::kInputOnly ? "InputOnly" : "OutputOnly";
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(OnTheTerminal streams, std::ostream* out) { *out << Name(streams); }

class OneStreamOnATerminalTest : public PauseTest,
                                 public testing::WithParamInterface<OnTheTerminal> {
 protected:
  void OpenStreamsInstead() override {
    if (GetParam() == OnTheTerminal::kInputOnly) {
      consoleFile = (folder.parent_path() / "console").string();
      outputInstead = open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(outputInstead, 0);
    } else {
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      inputInstead = fds[0];
      answers = fds[1];
    }
  }

  void TearDown() override {
    if (answers >= 0) {
      close(answers);
    }
    PauseTest::TearDown();
  }

  std::string consoleFile;
  int answers = -1;  // the tool's standard input, when it is not the terminal
};

// The pause asks standard input, where the key comes from, whether it is a terminal;
// standard output may be elsewhere.
TEST_P(OneStreamOnATerminalTest, PauseWaitsForStandardInput) {
  const std::string script = "in.txt\n1\nout.txt\n";
  if (GetParam() == OnTheTerminal::kInputOnly) {
    Type(script);
    WaitForKeyByKeyInput();
    ASSERT_TRUE(StillWaiting());
    Type("k");
  } else {
    ASSERT_EQ(write(answers, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ReadUntil(kPausePrompt);
    ASSERT_TRUE(StillWaiting()) << "the pause did not wait";
    ExpectTerminalAsBefore(Settings().c_lflag);
    ASSERT_EQ(write(answers, "k", 1), 1);
  }
  const Report report = NextReport();

  ASSERT_TRUE(WIFEXITED(report.status));
  EXPECT_EQ(WEXITSTATUS(report.status), 0);
  ExpectTerminalAsBefore(report.localModes);
  EXPECT_EQ(LeftForTheShell(report), "");
  if (GetParam() == OnTheTerminal::kInputOnly) {
    EXPECT_EQ(Slurp(consoleFile), say::Start() + say::Loaded("in.txt", "3", 1, 3) +
                                      say::NamePrompt() + say::Shifted("in.txt", 1) + say::End());
  }
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

INSTANTIATE_TEST_SUITE_P(Streams, OneStreamOnATerminalTest,
                         testing::Values(OnTheTerminal::kInputOnly, OnTheTerminal::kOutputOnly),
                         [](const testing::TestParamInfo<OnTheTerminal>& test) {
                           return Name(test.param);
                         });

// The tool started with its standard input an open pipe, as a script that answers
// the questions and then decides when to let the run end.
class ScriptedPauseTest : public QuillrotTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    QuillrotTest::SetUp();
    if (!RunsBuiltBinary()) {
      GTEST_SKIP() << "Windows' pause is its command processor's";
    }
    WriteFile("in.txt", "abc");
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const std::string binary = QuillrotCommand().front();
    const std::string where = folder.string();
    child = fork();
    if (child == 0) {
      // Standard error joins the console, where anything on it fails the comparison.
      if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0 || close(in[1]) != 0 ||
          close(out[0]) != 0 || chdir(where.c_str()) != 0) {
        _exit(126);
      }
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    answers = in[1];
    console = out[0];
    ASSERT_GT(child, 0);
  }

  void TearDown() override {
    if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    for (const int file : {answers, console}) {
      if (file >= 0) {
        close(file);
      }
    }
    QuillrotTest::TearDown();
  }

  // Collects standard output until `text` appears or the tool closes it.
  void ReadUntil(std::string_view text) {
    char byte = 0;
    while (shown.find(text) == std::string::npos && ReadWhole(console, &byte, 1)) {
      shown += byte;
    }
  }

  bool Ended() const { return waitpid(child, nullptr, WNOHANG) != 0; }

  pid_t child = -1;
  int answers = -1;
  int console = -1;
  std::string shown;
};

TEST_P(ScriptedPauseTest, WaitsForAByteOrTheEnd) {
  const bool sendAByte = GetParam();
  const std::string_view script = "in.txt\n1\nout.txt\n";
  ASSERT_EQ(write(answers, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ReadUntil(kPausePrompt);
  std::this_thread::sleep_for(kGrace);
  ASSERT_FALSE(Ended()) << "the pause did not wait";

  if (sendAByte) {
    ASSERT_EQ(write(answers, "k", 1), 1);
  } else {
    close(answers);
    answers = -1;
  }
  ReadUntil("never shown");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  child = -1;

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(shown, say::Start() + say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() +
                       say::Shifted("in.txt", 1) + say::End());
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

INSTANTIATE_TEST_SUITE_P(Ends, ScriptedPauseTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& test) {
                           return test.param ? "AByte" : "TheEnd";
                         });

}  // namespace
