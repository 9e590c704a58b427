// POSIX systems: a file is made under a name of its own, which is taken away at once.
#include "platform/temporary_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

std::filesystem::path TemporaryFolder() {
  const char* const folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::FILE* OpenUnnamedFile(const std::filesystem::path& folder) {
  std::string name = (folder / "quillrot-guess-XXXXXX").string();
  int file = mkostemp(name.data(), O_CLOEXEC);
  if (file < 0) {
    return nullptr;
  }
  unlink(name.c_str());
  // The system gives the lowest free number: with standard input closed, the file would
  // be read as standard input, and with standard output closed, written as it.
  if (file <= STDERR_FILENO) {
    const int moved = fcntl(file, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(file);
    if (moved < 0) {
      errno = error;
      return nullptr;
    }
    file = moved;
  }
  std::FILE* const opened = fdopen(file, "w+b");
  if (opened == nullptr) {
    const int error = errno;
    close(file);
    errno = error;
  }
  return opened;
}
