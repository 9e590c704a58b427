// POSIX systems: a regular file is read where it lies with pread(), which a file cut
// short under it answers with fewer bytes, where a mapping would end the run with
// SIGBUS.
#include "platform/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/followed_names.h"

namespace {

constexpr std::int64_t kNanoseconds = 1'000'000'000;

FileStamp StampFrom(const struct stat& status) {
  // Each time becomes one count of nanoseconds: 2 s and 5 ns give 2'000'000'005.
  return {.device = static_cast<std::uint64_t>(status.st_dev),
          .inode = static_cast<std::uint64_t>(status.st_ino),
          .size = static_cast<std::int64_t>(status.st_size),
          .modified = status.st_mtim.tv_sec * kNanoseconds + status.st_mtim.tv_nsec,
          .changed = status.st_ctim.tv_sec * kNanoseconds + status.st_ctim.tv_nsec};
}

}  // namespace

Descriptor OpenWhereItLies(const std::string& name, FileStamp& stamp) {
  struct stat status {};
  Descriptor file = OpenFollowedToRead(name, &status);
  // The name was looked at before it was opened, so another file may have taken it in between:
  // device and inode must match, and the size is checked again in case the file was emptied
  // meanwhile.
  if (file &&
      (!StampOf(file.get(), stamp) || stamp.device != static_cast<std::uint64_t>(status.st_dev) ||
       stamp.inode != static_cast<std::uint64_t>(status.st_ino) || stamp.size == 0)) {
    return Descriptor();
  }
  return file;
}

// The stamp is written only on success; for anything but a regular file it keeps what it held.
bool StampOf(int file, FileStamp& stamp) {
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  stamp = StampFrom(status);
  return true;
}

bool StampOf(std::FILE* file, FileStamp& stamp) { return StampOf(fileno(file), stamp); }

bool IsNamedBy(const FileStamp& stamp, const std::string& name) {
  struct stat status {};
  // A NUL would end the name early for stat(), which would judge "a\0b" as "a". Size and times
  // play no part, so a changed file still matches.
  return name.find('\0') == std::string::npos && stat(name.c_str(), &status) == 0 &&
         static_cast<std::uint64_t>(status.st_dev) == stamp.device &&
         static_cast<std::uint64_t>(status.st_ino) == stamp.inode;
}

std::int64_t ReadAt(int file, char* into, std::size_t size, std::int64_t offset) {
  for (;;) {
    const ssize_t read = pread(file, into, size, static_cast<off_t>(offset));
    // Only an interruption by a signal is retried; a short count, 0 at the end or -1 goes to the
    // caller.
    if (read >= 0 || errno != EINTR) {
      return read;
    }
  }
}
