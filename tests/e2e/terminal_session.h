// The tool on a pseudo-terminal of its own, as on a user's console, asked to write a
// text of a few MiB: what the tests of the progress line and of the signals that end a
// run share.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quillrot_run.h"

inline constexpr auto kTimeLimit = std::chrono::seconds(30);
inline constexpr char kPausePrompt[] = "Press any key to continue . . . ";
// What the test reads of the terminal at once.
inline constexpr std::size_t kPiece = std::size_t{1} << 16;
inline constexpr std::size_t kTextSize = std::size_t{6} << 20;

// in.txt holds kTextSize bytes, and "slow" is a FIFO, for a write that a reader holds up.
class ProgressTest : public QuillrotTest {
 protected:
  void SetUp() override {
    QuillrotTest::SetUp();
    if (!RunsBuiltBinary()) {
      GTEST_SKIP() << "FIFOs and pseudo-terminals are this platform's own";
    }
    WriteFile("in.txt", std::string(kTextSize, 'a'));
    ASSERT_EQ(mkfifo((folder / "slow").c_str(), 0644), 0);
  }

  std::string ExpectedConsole() const {
    return say::Start() + say::Loaded("in.txt", "6.29146e+006", 1, kTextSize) + say::NamePrompt() +
           say::Shifted("in.txt", 1) + say::End();
  }
};

// The tool on a pseudo-terminal of its own, as on a user's console.
class TerminalProgressTest : public ProgressTest {
 protected:
  void SetUp() override {
    ProgressTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    side = ptsname(terminal);
  }

  void TearDown() override {
    if (tool > 0 && !ended) {
      kill(tool, SIGKILL);
      waitpid(tool, nullptr, 0);
    }
    if (terminal >= 0) {
      close(terminal);
    }
    ProgressTest::TearDown();
  }

  // Only async-signal-safe calls between fork and exec; `prefix` runs the tool.
  void Start(bool hangUpIgnored = false, std::vector<std::string> prefix = {}) {
    prefix.push_back(QuillrotCommand().front());
    std::vector<char*> argv;
    for (std::string& word : prefix) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string where = folder.string();
    tool = fork();
    if (tool == 0) {
      setsid();
      const int own = open(side.c_str(), O_RDWR);  // becomes the controlling terminal
      const rlimit noCore{0, 0};                   // SIGQUIT must not leave a core
      if (own < 0 || setrlimit(RLIMIT_CORE, &noCore) != 0 || dup2(own, 0) < 0 || dup2(own, 1) < 0 ||
          dup2(own, 2) < 0 || chdir(where.c_str()) != 0) {
        _exit(126);
      }
      if (hangUpIgnored) {
        signal(SIGHUP, SIG_IGN);
      }
      if (ignoredAtStart != 0) {
        signal(ignoredAtStart, SIG_IGN);
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(tool, 0);
  }

  // Sets the terminal's width, as a user's window would be resized: the tool gets
  // SIGWINCH. A pseudo-terminal starts with a width of 0, not known.
  void Resize(unsigned short columns) const {
    const winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
  }

  void Type(std::string_view keys) const {
    ASSERT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Collects what the tool shows until `text` appears or the terminal is closed; when
  // `slowly`, at about 2 MiB a second.
  void ReadUntil(std::string_view text, bool slowly = false) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    std::string bytes(kPiece, '\0');
    // Only the new bytes and what may end the text before them are searched.
    std::size_t searched = 0;
    while (screen.find(text, searched) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited for: " << text;
      searched = screen.size() - std::min(screen.size(), text.size());
      if (slowly) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) {
        continue;
      }
      const ssize_t count = read(terminal, bytes.data(), slowly ? kPiece / 16 : kPiece);
      if (count <= 0) {
        return;
      }
      screen.append(bytes, 0, static_cast<std::size_t>(count));
    }
  }

  // The terminal's settings now, as the tool has set them.
  termios Settings() const {
    termios settings{};
    tcgetattr(terminal, &settings);
    return settings;
  }

  int WaitForTheEnd() {
    int status = 0;
    EXPECT_EQ(waitpid(tool, &status, 0), tool);
    ended = true;
    return status;
  }

  // Answers the pause with a key and waits for the run to end, which must be a success.
  void EndAtThePause() {
    ReadUntil(kPausePrompt);
    Type("k");
    const int status = WaitForTheEnd();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // What the terminal showed from the announcement of the write to `end`.
  std::string WhileWriting(std::string_view end) const {
    const std::string announced = "Quillrot of 1...\r\n\r\n";
    const std::size_t start = screen.find(announced);
    if (start == std::string::npos) {
      return "";
    }
    const std::size_t after = start + announced.size();
    return screen.substr(after, screen.find(end, after) - after);
  }

  // Set before Start: a signal the tool starts with ignored, as under `trap '' INT`.
  int ignoredAtStart = 0;
  int terminal = -1;
  std::string side;
  pid_t tool = -1;
  bool ended = false;
  std::string screen;
};
