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

Stream OpenUnnamedFile(const std::filesystem::path& folder) {
  std::string name = (folder / "quillrot-guess-XXXXXX").string();
  Descriptor file(mkostemp(name.data(), O_CLOEXEC));
  if (!file) {
    return nullptr;
  }
  unlink(name.c_str());
  // The system gives the lowest free number: with standard input closed, the file would
  // be read as standard input, and with standard output closed, written as it.
  if (file.get() <= STDERR_FILENO) {
    file = Descriptor(fcntl(file.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!file) {
      return nullptr;
    }
  }
  Stream opened(fdopen(file.get(), "w+b"));
  if (opened) {
    file.Release();
  }
  return opened;
}
