// POSIX systems: text files are bytes with LF line ends, and there is no "PAUSE"
// command, so the tool prompts and waits for a key itself without starting a shell.
#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <system_error>

#include "platform.h"

TextRules PlatformTextRules() { return {.endsAtCtrlZ = false, .writesCrLf = false}; }

// Standard input has no text mode here.
void ReadStandardInputAsBytes() {}

// Arguments and names are bytes here, UTF-8 in any usual locale.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return {argv + std::min(argc, 1), argv + argc};
}

std::FILE* OpenForReading(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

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

namespace {

// Kept where the signal handler can reach it: a user who interrupts the wait must get
// the terminal back as it was.
termios savedTerminal;

constexpr int kSignalsThatEndTheWait[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void RestoreTerminalAndDie(int signal) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Reads one key press straight from the terminal, without echo and without waiting
// for Enter.
void WaitForKeyOnTerminal() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
    return;
  }
  termios keyByKey = savedTerminal;
  keyByKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyByKey.c_cc[VMIN] = 1;
  keyByKey.c_cc[VTIME] = 0;

  using Handler = void (*)(int);
  Handler previous[std::size(kSignalsThatEndTheWait)];
  for (std::size_t i = 0; i < std::size(kSignalsThatEndTheWait); ++i) {
    previous[i] = std::signal(kSignalsThatEndTheWait[i], RestoreTerminalAndDie);
  }
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keyByKey) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // Keys such as the arrows send several bytes; the rest must not reach the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  }
  for (std::size_t i = 0; i < std::size(kSignalsThatEndTheWait); ++i) {
    std::signal(kSignalsThatEndTheWait[i], previous[i]);
  }
}

}  // namespace

void Pause() {
  std::cout << "Press any key to continue . . . " << std::flush;
  if (isatty(STDIN_FILENO) != 0) {
    WaitForKeyOnTerminal();
  } else {
    std::cin.get();
  }
  std::cout << '\n' << std::flush;
}
