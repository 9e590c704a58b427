// The progress of a long write: on a terminal, a line redrawn in place once the write
// has gone on for a second, erased before the message that follows it and before a
// signal ends the run; nothing of it when standard output is not a terminal, or when
// the output is that terminal itself. The write goes to a FIFO that the test empties
// slowly, as a slow disk would take it, so that it lasts long enough on any build, or
// to a file whose writes a tracer holds up.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "terminal_session.h"

namespace {

namespace fs = std::filesystem;

// About 3 MiB a second: a text of a few MiB takes about two seconds to write.
constexpr auto kPieceEvery = std::chrono::milliseconds(20);

// One or more drawings of the line, then its erasure: what the terminal shows between
// the announcement of the write and its completion.
const std::regex kDrawnAndErased(
    "(\r {1,2}[0-9]{1,3}% [0-9.]+ [KMG]?i?B of 6\\.0 MiB, [0-9.]+ [KMG]?i?B/s, [0-9]+ s left *)+"
    "\r +\r");

// The same on a terminal too narrow for the rate: the share and the amount alone.
const std::regex kNarrowDrawnAndErased(
    "(\r {1,2}[0-9]{1,3}% [0-9.]+ [KMG]?i?B of 6\\.0 MiB *)+\r +\r");

// The drawings in `shown`, each what follows a carriage return, the erasure's spaces
// last.
std::vector<std::string> Drawings(const std::string& shown) {
  std::vector<std::string> drawings;
  for (std::size_t at = shown.find('\r'); at != std::string::npos;) {
    const std::size_t next = shown.find('\r', at + 1);
    if (next != at + 1) {
      drawings.push_back(shown.substr(at + 1, next - at - 1));
    }
    at = next;
  }
  return drawings;
}

// Empties a FIFO on a thread of its own, a piece at a time, up to `allowed` bytes, until
// it holds `size` bytes or the time limit is reached.
class SlowReader {
 public:
  SlowReader(const fs::path& fifo, std::size_t size, std::size_t allowed)
      : file_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)), allowed_(allowed) {
    EXPECT_GE(file_, 0);
    thread_ = std::thread([this, size] { Read(size); });
  }
  ~SlowReader() {
    if (thread_.joinable()) {
      thread_.join();
    }
    close(file_);
  }

  void Allow(std::size_t bytes) { allowed_ = bytes; }
  // Ends the reading, with what was received so far.
  void Stop() { stopped_ = true; }
  // Once the reading is over.
  const std::string& Received() {
    if (thread_.joinable()) {
      thread_.join();
    }
    return received_;
  }

 private:
  void Read(std::size_t size) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    std::string piece(kPiece, '\0');
    while (received_.size() < size && !stopped_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kPieceEvery);
      const std::size_t wanted =
          std::min(kPiece, allowed_.load() - std::min(allowed_.load(), received_.size()));
      const ssize_t count = wanted == 0 ? 0 : read(file_, piece.data(), wanted);
      if (count > 0) {
        received_.append(piece, 0, static_cast<std::size_t>(count));
      }
    }
  }

  int file_;
  std::atomic<std::size_t> allowed_;
  std::atomic<bool> stopped_ = false;
  std::string received_;
  std::thread thread_;
};

TEST_F(ProgressTest, NothingWhenStandardOutputIsNoTerminal) {
  const std::string expected = ExpectedOutput(std::string(kTextSize, 'a'), 1);
  SlowReader reader(folder / "slow", expected.size(), expected.size());
  const Outcome run = Run("in.txt\n1\nslow\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.console, ExpectedConsole());
  EXPECT_TRUE(SameBytes(reader.Received(), expected));
}

TEST_F(TerminalProgressTest, IsDrawnAndErasedBeforeTheWriteIsComplete) {
  const std::string expected = ExpectedOutput(std::string(kTextSize, 'a'), 1);
  SlowReader reader(folder / "slow", expected.size(), expected.size());
  Start();
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nslow\n");
  ASSERT_NO_FATAL_FAILURE(EndAtThePause());
  const std::string drawn = WhileWriting("Shifting complete...\r\n");
  EXPECT_TRUE(std::regex_match(drawn, kDrawnAndErased)) << drawn;
  EXPECT_TRUE(SameBytes(reader.Received(), expected));
}

// On a terminal of 30 columns, the line leaves out its rate and time left rather than
// wrap, and never reaches the last column.
TEST_F(TerminalProgressTest, FitsANarrowTerminal) {
  const std::string expected = ExpectedOutput(std::string(kTextSize, 'a'), 1);
  SlowReader reader(folder / "slow", expected.size(), expected.size());
  Resize(30);
  Start();
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nslow\n");
  ASSERT_NO_FATAL_FAILURE(EndAtThePause());
  const std::string drawn = WhileWriting("Shifting complete...\r\n");
  EXPECT_TRUE(std::regex_match(drawn, kNarrowDrawnAndErased)) << drawn;
  for (const std::string& drawing : Drawings(drawn)) {
    EXPECT_LE(drawing.size(), 29U) << drawing;
  }
  EXPECT_TRUE(SameBytes(reader.Received(), expected));
}

// The width is read as each line is drawn: narrowed mid-write, the terminal gets the
// shorter line from then on, and an erasure that fits it.
TEST_F(TerminalProgressTest, FollowsATerminalResizedMidWrite) {
  const std::string expected = ExpectedOutput(std::string(kTextSize, 'a'), 1);
  // Held up two mebibytes before the end, so that the write goes on after the resize.
  SlowReader reader(folder / "slow", expected.size(), expected.size() - (std::size_t{2} << 20));
  Resize(80);
  Start();
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nslow\n");
  ReadUntil(" left");
  Resize(30);
  reader.Allow(expected.size());
  ASSERT_NO_FATAL_FAILURE(EndAtThePause());
  const std::vector<std::string> drawings = Drawings(WhileWriting("Shifting complete...\r\n"));
  ASSERT_GE(drawings.size(), 3U);
  EXPECT_NE(drawings.front().find(" left"), std::string::npos) << drawings.front();
  // The last line drawn, and the spaces that erase it.
  for (std::size_t i = drawings.size() - 2; i < drawings.size(); ++i) {
    EXPECT_EQ(drawings[i].find(','), std::string::npos) << drawings[i];
    EXPECT_LE(drawings[i].size(), 29U) << drawings[i];
  }
  EXPECT_TRUE(SameBytes(reader.Received(), expected));
}

// A text read where it lies is written to a new file as it is read, a block at a time,
// and each block counts. Writing to a disk is too quick to show the line, so each write
// is held up by a tracer, as a slow disk would.
TEST_F(TerminalProgressTest, IsDrawnForATextReadWhereItLies) {
  if (!ReadsFilesWhereTheyLie() || std::system("command -v strace >/dev/null") != 0) {
    GTEST_SKIP() << "needs the native build that reads a file where it lies, and strace";
  }
  // LeakSanitizer cannot work under a tracer.
  Start(false, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", "/dev/null", "-e",
                "trace=write", "-e", "inject=write:delay_exit=300000"});
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nout.txt\n");
  ASSERT_NO_FATAL_FAILURE(EndAtThePause());
  const std::string drawn = WhileWriting("Shifting complete...\r\n");
  EXPECT_TRUE(std::regex_match(drawn, kDrawnAndErased)) << drawn;
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput(std::string(kTextSize, 'a'), 1)));
}

class OutputOnTheTerminalTest : public TerminalProgressTest,
                                public testing::WithParamInterface<const char*> {};

TEST_P(OutputOnTheTerminalTest, ShowsNoProgress) {
  // The terminal's own name, or one that stands for it.
  const std::string name = std::string(GetParam()).empty() ? side : GetParam();
  Start();
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\n" + name + "\n");
  ReadUntil("Shifting complete...", true);
  ASSERT_NO_FATAL_FAILURE(EndAtThePause());
  const std::string shown = WhileWriting("Shifting complete...\r\n");
  EXPECT_EQ(shown.find('%'), std::string::npos);
  EXPECT_EQ(shown.size(), AsWritten(ExpectedOutput(std::string(kTextSize, 'a'), 1)).size() +
                              std::count(shown.begin(), shown.end(), '\r'));
}

INSTANTIATE_TEST_SUITE_P(Names, OutputOnTheTerminalTest,
                         testing::Values("", "/dev/tty", "/dev/stdout"),
                         [](const testing::TestParamInfo<const char*>& test) {
                           const std::string name = test.param;
                           return name.empty()         ? std::string("ItsDevice")
                                  : name == "/dev/tty" ? std::string("DevTty")
                                                       : std::string("DevStdout");
                         });

struct SignalMidWrite {
  const char* what;
  int signal;
  bool ignored;  // before the tool started, as nohup does for SIGHUP
};

void PrintTo(const SignalMidWrite& c, std::ostream* out) { *out << c.what; }

class SignalMidWriteTest : public TerminalProgressTest,
                           public testing::WithParamInterface<SignalMidWrite> {};

TEST_P(SignalMidWriteTest, ErasesTheLineAndEndsTheRunAsTheSignalWould) {
  const SignalMidWrite& interrupt = GetParam();
  const std::string expected = ExpectedOutput(std::string(kTextSize, 'a'), 1);
  // Held up before the last mebibyte, so that the write is still going on when the
  // signal comes, after more than a second of it.
  SlowReader reader(folder / "slow", expected.size(), expected.size() - (std::size_t{1} << 20));
  Start(interrupt.ignored);
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nslow\n");
  ReadUntil(" left");
  ASSERT_EQ(kill(tool, interrupt.signal), 0);

  if (interrupt.ignored) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(waitpid(tool, nullptr, WNOHANG), 0) << "an ignored signal ended the run";
    reader.Allow(expected.size());
    ASSERT_NO_FATAL_FAILURE(EndAtThePause());
    EXPECT_TRUE(SameBytes(reader.Received(), expected));
    return;
  }
  const int status = WaitForTheEnd();
  ReadUntil("never shown");
  reader.Stop();

  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), interrupt.signal);
  // The last the terminal shows: the cursor back at the start, the line erased.
  EXPECT_TRUE(screen.ends_with("\r\033[K")) << WhileWriting("never shown");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidWriteTest,
                         testing::Values(SignalMidWrite{"Interrupted", SIGINT, false},
                                         SignalMidWrite{"Quit", SIGQUIT, false},
                                         SignalMidWrite{"Terminated", SIGTERM, false},
                                         SignalMidWrite{"HungUp", SIGHUP, false},
                                         SignalMidWrite{"HangUpIgnored", SIGHUP, true}),
                         [](const testing::TestParamInfo<SignalMidWrite>& test) {
                           return test.param.what;
                         });

}  // namespace
