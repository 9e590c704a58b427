// Every signal that ends a run by default, sent on a terminal while the output is being
// written and at the closing pause, on a file system that gives the new file no name
// until it is in place and on one that does: the run ends by that signal, and leaves no
// progress line on the terminal, no file in the output's folder but what was there and
// the output once it is in place, and the terminal with its echo and line editing. A
// signal ignored when the run starts, or by the writer to report a failed write, does
// nothing.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "terminal_session.h"

namespace {

namespace fs = std::filesystem;

enum class Ignored {
  kNo,
  kAtStart,     // by the caller, as `trap '' SIG` and nohup do
  kByTheWriter  // as a file-size limit is, so that a write beyond it fails
};

struct EndingSignal {
  const char* name;
  int number;  // for a real-time signal, its place after SIGRTMIN, or before SIGRTMAX
  enum Kind { kPlain, kFromRealTimeMin, kFromRealTimeMax } kind = kPlain;
  Ignored ignored = Ignored::kNo;
  bool fault = false;  // one of the program's own faults, the sanitizers' to report
};

void PrintTo(const EndingSignal& c, std::ostream* out) { *out << c.name; }

int NumberOf(const EndingSignal& signal) {
  switch (signal.kind) {
    case EndingSignal::kFromRealTimeMin:
      return SIGRTMIN + signal.number;
    case EndingSignal::kFromRealTimeMax:
      return SIGRTMAX - signal.number;
    default:
      return signal.number;
  }
}

const EndingSignal kSignals[] = {
    {"SIGHUP", SIGHUP},
    {"SIGINT", SIGINT},
    {"SIGQUIT", SIGQUIT},
    {"SIGTERM", SIGTERM},
    {"SIGUSR1", SIGUSR1},
    {"SIGUSR2", SIGUSR2},
    {"SIGALRM", SIGALRM},
    {"SIGVTALRM", SIGVTALRM},
    {"SIGPROF", SIGPROF},
    {"SIGXCPU", SIGXCPU},
    // At its default: the output is a file, no pipe.
    {"SIGPIPE", SIGPIPE},
    {"SIGTRAP", SIGTRAP},
    {"SIGSYS", SIGSYS},
    {"SIGIO", SIGIO},
    {"SIGPWR", SIGPWR},
    {"SIGSTKFLT", SIGSTKFLT},
    {"SIGRTMIN", 0, EndingSignal::kFromRealTimeMin},
    {"SIGRTMINPlus1", 1, EndingSignal::kFromRealTimeMin},
    {"SIGRTMAXMinus1", 1, EndingSignal::kFromRealTimeMax},
    {"SIGRTMAX", 0, EndingSignal::kFromRealTimeMax},
    {"SIGILL", SIGILL, EndingSignal::kPlain, Ignored::kNo, true},
    {"SIGABRT", SIGABRT, EndingSignal::kPlain, Ignored::kNo, true},
    {"SIGBUS", SIGBUS, EndingSignal::kPlain, Ignored::kNo, true},
    {"SIGFPE", SIGFPE, EndingSignal::kPlain, Ignored::kNo, true},
    {"SIGSEGV", SIGSEGV, EndingSignal::kPlain, Ignored::kNo, true},
    {"SIGXFSZ", SIGXFSZ, EndingSignal::kPlain, Ignored::kByTheWriter},
    {"SIGINTIgnoredAtStart", SIGINT, EndingSignal::kPlain, Ignored::kAtStart},
    {"SIGHUPIgnoredAtStart", SIGHUP, EndingSignal::kPlain, Ignored::kAtStart},
    {"SIGUSR1IgnoredAtStart", SIGUSR1, EndingSignal::kPlain, Ignored::kAtStart},
    {"SIGRTMINIgnoredAtStart", 0, EndingSignal::kFromRealTimeMin, Ignored::kAtStart},
};

enum class When { kMidWrite, kAtThePause };

void PrintTo(When when, std::ostream* out) {
  *out << (when == When::kMidWrite ? "mid-write" : "at the pause");
}

using Case = std::tuple<EndingSignal, When, bool /* named */>;

const std::vector<std::string> kNoUnnamedFiles = {NO_UNNAMED_FILES_BINARY};

// Every name in `folder`.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class EndingSignalTest : public TerminalProgressTest, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    TerminalProgressTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    const auto& [signal, when, named] = GetParam();
    if (signal.fault && QUILLROT_SANITIZE) {
      GTEST_SKIP() << "the sanitizers take the program's own faults";
    }
    if (when == When::kMidWrite && std::system("command -v strace >/dev/null") != 0) {
      GTEST_SKIP() << "needs strace, to make the write last";
    }
    WriteFile("out.txt", "precious");
    before = Settings();
  }

  // Starts the tool, answers it, and waits until it writes the output with its progress
  // line drawn, or waits at the pause.
  void StartAndWait() {
    const auto& [signal, when, named] = GetParam();
    if (signal.ignored == Ignored::kAtStart) {
      ignoredAtStart = NumberOf(signal);
    }
    std::vector<std::string> prefix = named ? kNoUnnamedFiles : std::vector<std::string>{};
    if (when == When::kMidWrite) {
      // Each block of the output is held up as it starts to go to the disk, as by a slow
      // disk, so that the line is drawn and the write goes on for a second after. The
      // tracer runs apart, so that the signal is the tool's own; LeakSanitizer cannot
      // work under it.
      prefix.insert(prefix.end(),
                    {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-D", "-o", "/dev/null", "-e",
                     "trace=sync_file_range", "-e", "inject=sync_file_range:delay_exit=400000"});
    }
    Start(false, prefix);
    ReadUntil("Quillrot: ");
    Type("in.txt\n1\nout.txt\n");
    if (when == When::kMidWrite) {
      ReadUntil(" left");
      return;
    }
    ReadUntil(kPausePrompt);
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    while ((Settings().c_lflag & ICANON) != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "line editing stayed on";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  termios before{};
};

TEST_P(EndingSignalTest, EndsTheRunLeavingNothingHalfDone) {
  const auto& [signal, when, named] = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAndWait());
  ASSERT_EQ(kill(tool, NumberOf(signal)), 0);

  if (signal.ignored != Ignored::kNo) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(waitpid(tool, nullptr, WNOHANG), 0) << "an ignored signal ended the run";
    ASSERT_NO_FATAL_FAILURE(EndAtThePause());
    EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput(std::string(kTextSize, 'a'), 1)));
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"in.txt", "out.txt", "slow"}));
    return;
  }
  const int status = WaitForTheEnd();
  ReadUntil("never shown");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), NumberOf(signal));
  EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"in.txt", "out.txt", "slow"}));
  const termios after = Settings();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  if (when == When::kMidWrite) {
    // The last the terminal shows: the cursor back at the start, the line erased.
    EXPECT_TRUE(screen.ends_with("\r\033[K")) << WhileWriting("never shown");
    EXPECT_TRUE(SameBytes(ReadFile("out.txt"), "precious"));
  } else {
    EXPECT_TRUE(screen.ends_with(kPausePrompt)) << screen;
    EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput(std::string(kTextSize, 'a'), 1)));
  }
}

// Where the file system gives the new file no name, it gets one only to be renamed at
// once. A signal between the two must not leave that name behind: it waits until the
// file has the output's name, then ends the run.
TEST_F(TerminalProgressTest, SignalWhileTheNewFileTakesItsNameWaitsUntilItHasIt) {
  if (std::system("command -v strace >/dev/null") != 0) {
    GTEST_SKIP() << "needs strace, to hold up the rename";
  }
  const int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed < 0) {
    GTEST_SKIP() << "this file system has no unnamed files";
  }
  close(unnamed);
  WriteFile("out.txt", "precious");
  Start(false, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-D", "-o", "/dev/null", "-e",
                "trace=linkat", "-e", "inject=linkat:delay_exit=500000"});
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nout.txt\n");
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  const auto named = [this] {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(".quillrot-")) {
        return true;
      }
    }
    return false;
  };
  while (!named()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the new file was never named";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(kill(tool, SIGTERM), 0);
  const int status = WaitForTheEnd();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"in.txt", "out.txt", "slow"}));
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput(std::string(kTextSize, 'a'), 1)));
}

std::string NameOf(const testing::TestParamInfo<Case>& test) {
  const auto& [signal, when, named] = test.param;
  return std::string(signal.name) + (when == When::kMidWrite ? "MidWrite" : "AtThePause") +
         (named ? "WithANamedNewFile" : "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         testing::Combine(testing::ValuesIn(kSignals),
                                          testing::Values(When::kMidWrite, When::kAtThePause),
                                          testing::Bool()),
                         NameOf);

}  // namespace
