// The pause at the end of a run on a terminal: one key, without Enter and without
// echo, and the terminal as it was afterwards, also when the wait is interrupted.
#include <fcntl.h>
#include <poll.h>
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
constexpr char kPausePrompt[] = "Press any key to continue . . . ";

// The tool started on a pseudo-terminal of its own, as on a user's console.
class PauseTest : public QuillrotTest {
 protected:
  void SetUp() override {
    QuillrotTest::SetUp();
    if (!RunsBuiltBinary()) {
      GTEST_SKIP() << "the pause on a terminal is this platform's own";
    }
    WriteFile("in.txt", "abc");
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    const std::string binary = QuillrotCommand().front();
    child = fork();
    if (child == 0) {
      setsid();
      const int own = open(side.c_str(), O_RDWR);  // becomes the controlling terminal
      if (own < 0 || dup2(own, 0) < 0 || dup2(own, 1) < 0 || dup2(own, 2) < 0 ||
          chdir(folder.c_str()) != 0) {
        _exit(126);
      }
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
  }

  void TearDown() override {
    if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (terminal >= 0) {
      close(terminal);
    }
    QuillrotTest::TearDown();
  }

  void Type(std::string_view keys) const {
    ASSERT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Collects what the tool shows until `text` appears or it closes the terminal.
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

  // The prompt appears just before the tool turns off line editing: a key typed
  // earlier would wait for Enter like any typed line.
  void WaitForKeyByKeyInput() const {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    while ((Settings().c_lflag & ICANON) != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "line editing stayed on";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  int WaitForExit() const {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "quillrot is still waiting";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }

  int terminal = -1;
  pid_t child = -1;
  std::string screen;
};

TEST_F(PauseTest, OneKeyWithoutEnterEndsTheRun) {
  const termios before = Settings();
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nout.txt\n");
  ReadUntil(kPausePrompt);
  WaitForKeyByKeyInput();

  Type("k");
  const int status = WaitForExit();
  ReadUntil("never shown");

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Only the line end follows the prompt: the key is not echoed.
  EXPECT_EQ(screen.substr(screen.find(kPausePrompt)), std::string(kPausePrompt) + "\r\n");
  EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

TEST_F(PauseTest, InterruptedWaitRestoresTheTerminal) {
  const termios before = Settings();
  ReadUntil("Quillrot: ");
  Type("in.txt\n1\nout.txt\n");
  ReadUntil(kPausePrompt);
  WaitForKeyByKeyInput();

  Type("\x03");  // Ctrl-C
  const int status = WaitForExit();

  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
}

}  // namespace
