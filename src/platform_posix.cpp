// POSIX systems: text files are bytes with LF line ends, and there is no "PAUSE"
// command, so the tool prompts and waits for a key itself without starting a shell.
#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>

#include "platform.h"

TextRules PlatformTextRules() { return {.endsAtCtrlZ = false, .writesCrLf = false}; }

void PreferLargePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // The advice covers whole pages; the system then uses large pages wherever an aligned
  // large page fits inside.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t from = (first + page - 1) / page * page;
  const std::uintptr_t to = first + bytes;
  if (to > from) {
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#else
  static_cast<void>(start);
  static_cast<void>(bytes);
#endif
}

bool IsDeviceOrPipe(const std::filesystem::path& name) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  return std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status) ||
         std::filesystem::is_fifo(status) || std::filesystem::is_socket(status);
}

int OpenForWriting(const std::filesystem::path& name, OpenMode mode,
                   std::filesystem::perms permissions) {
  const int how = mode == OpenMode::kNewOnly ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
  const auto bits = static_cast<mode_t>(permissions & std::filesystem::perms::mask);
  return open(name.c_str(), O_WRONLY | O_CLOEXEC | how, bits);
}

bool WriteAll(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool CloseFile(int file) { return close(file) == 0; }

std::uint64_t AvailableMemory() {
  // Linux counts the file cache it can hand back as available; its free memory alone
  // would refuse texts that it can hold.
  std::ifstream meminfo("/proc/meminfo");
  constexpr std::string_view kAvailable = "MemAvailable:";
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with(kAvailable)) {
      std::istringstream figure(line.substr(kAvailable.size()));
      std::uint64_t kib = 0;
      if (figure >> kib) {
        return kib * 1024;
      }
    }
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  return std::numeric_limits<std::uint64_t>::max();
}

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
