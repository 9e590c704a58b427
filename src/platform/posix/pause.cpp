// POSIX systems have no "PAUSE" command, so the tool prompts and waits for a key itself
// without starting a shell. While it waits the terminal is key by key, and its own
// signal handlers put the terminal back before a signal stops or ends the run.
#include "platform/pause.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <iterator>
#include <string_view>

namespace {

// Kept where the signal handlers can reach them: the terminal as the user had it, and
// as the pause wants it.
termios savedTerminal;
termios keyByKey;

constexpr int kSignalsThatEndTheWait[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void SetHandler(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, previous);
}

extern "C" void RestoreTerminalAndDie(int signal) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  std::signal(signal, SIG_DFL);
  // Delivered, by its default action, once this handler returns.
  std::raise(signal);
}

extern "C" void SetKeyByKeyAgain(int) {
  const int error = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &keyByKey);
  errno = error;
}

// Ctrl-Z: while the tool is stopped, the shell must have the terminal as it was.
extern "C" void RestoreTerminalAndStop(int) {
  const int error = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);
  // Here after SIGCONT, or at once where the system ignores the stop, as it does for
  // a process that no shell controls.
  SetHandler(SIGTSTP, RestoreTerminalAndStop, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &keyByKey);
  errno = error;
}

// The handlers the pause replaces, to be put back afterwards.
struct Handlers {
  struct sigaction ending[std::size(kSignalsThatEndTheWait)];
  struct sigaction stop;
  struct sigaction resume;
};

Handlers CatchTheSignalsOfThePause() {
  Handlers previous{};
  for (std::size_t i = 0; i < std::size(kSignalsThatEndTheWait); ++i) {
    SetHandler(kSignalsThatEndTheWait[i], RestoreTerminalAndDie, &previous.ending[i]);
  }
  SetHandler(SIGTSTP, RestoreTerminalAndStop, &previous.stop);
  // Also after a stop that cannot be caught (SIGSTOP), in case the shell set the
  // terminal its own way meanwhile.
  SetHandler(SIGCONT, SetKeyByKeyAgain, &previous.resume);
  return previous;
}

void RestoreTerminalAndHandlers(const Handlers& previous) {
  // A stop or a return from one is held back meanwhile, so that it cannot set key-by-key
  // mode again once the terminal is as it was; a stop that arrived then stops the tool
  // as usual.
  sigset_t stopAndResume;
  sigemptyset(&stopAndResume);
  sigaddset(&stopAndResume, SIGTSTP);
  sigaddset(&stopAndResume, SIGCONT);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &stopAndResume, &mask);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  sigaction(SIGCONT, &previous.resume, nullptr);
  sigaction(SIGTSTP, &previous.stop, nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (std::size_t i = 0; i < std::size(kSignalsThatEndTheWait); ++i) {
    sigaction(kSignalsThatEndTheWait[i], &previous.ending[i], nullptr);
  }
}

// Shows `prompt` and reads one key press straight from the terminal, without echo and
// without waiting for Enter.
void WaitForKeyOnTerminal(std::string_view prompt) {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
    std::cout << prompt << std::flush;
    return;
  }
  keyByKey = savedTerminal;
  keyByKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyByKey.c_cc[VMIN] = 1;
  keyByKey.c_cc[VTIME] = 0;

  const Handlers previous = CatchTheSignalsOfThePause();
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
  RestoreTerminalAndHandlers(previous);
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
