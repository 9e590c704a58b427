// POSIX systems have no "PAUSE" command, so the tool prompts and waits for a key itself
// without starting a shell. While it waits the terminal is key by key, and the tool's
// signal handlers (ending_signals.h) put the terminal back before a signal stops or
// ends the run.
#include "platform/pause.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string_view>

#include "platform/posix/ending_signals.h"

namespace {

// Shows `prompt` and reads one key press straight from the terminal, without echo and
// without waiting for Enter.
void WaitForKeyOnTerminal(std::string_view prompt) {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    std::cout << prompt << std::flush;
    return;
  }
  termios keyByKey = saved;
  keyByKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyByKey.c_cc[VMIN] = 1;
  keyByKey.c_cc[VTIME] = 0;

  KeepTerminalRestorable(saved, keyByKey);
  // TCSAFLUSH drops what was typed before: only a key pressed after the prompt counts.
  const bool keyByKeyIsOn = tcsetattr(STDIN_FILENO, TCSAFLUSH, &keyByKey) == 0;
  std::cout << prompt << std::flush;
  if (keyByKeyIsOn) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // Keys such as the arrows send several bytes; the rest must not reach the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  PutTerminalBack();
}

}  // namespace

void Pause() {
  constexpr std::string_view kPrompt = "Press any key to continue . . . ";
  std::cout << std::flush;
  if (isatty(STDIN_FILENO) != 0) {
    WaitForKeyOnTerminal(kPrompt);
  } else {
    std::cout << kPrompt << std::flush;
    std::cin.get();
  }
  std::cout << '\n' << std::flush;
}
