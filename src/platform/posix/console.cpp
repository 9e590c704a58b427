// POSIX: standard output is file descriptor 1, a terminal when isatty says so.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

std::size_t StandardOutputColumns() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

std::optional<std::string> KeysEndingTerminalInput() {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) {
    return std::nullopt;
  }
  const unsigned char end = mode.c_cc[VEOF];
  // Outside the canonical mode, or with the key turned off, no key ends the input.
  if ((mode.c_lflag & ICANON) == 0 || end == _POSIX_VDISABLE) {
    return "";
  }
  if (end < 0x20) {
    return std::string("Ctrl-") + static_cast<char>('@' + end);
  }
  if (end == 0x7f) {
    return "Ctrl-?";
  }
  return std::string(1, static_cast<char>(end));
}

bool IsTerminalOfStandardOutput(const std::filesystem::path& name) {
  struct stat output {};
  struct stat console {};
  if (stat(name.c_str(), &output) != 0 || fstat(STDOUT_FILENO, &console) != 0) {
    return false;
  }
  if (output.st_dev == console.st_dev && output.st_ino == console.st_ino) {
    return true;
  }
  if (!S_ISCHR(output.st_mode) || !S_ISCHR(console.st_mode)) {
    return false;
  }
  if (output.st_rdev == console.st_rdev) {
    return true;
  }
  // /dev/tty is a device of its own that stands for the controlling terminal, which
  // standard output is when the system gives its foreground process group.
  struct stat controlling {};
  return stat("/dev/tty", &controlling) == 0 && output.st_rdev == controlling.st_rdev &&
         tcgetpgrp(STDOUT_FILENO) != -1;
}

void DrawOnStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}
