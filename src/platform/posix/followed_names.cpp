#include "platform/posix/followed_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <deque>

namespace {

// Beyond this many links the system itself calls it a loop.
constexpr int kMostLinks = 40;

// The parts of `name` between its slashes, "." left out. A name that ends in a slash or
// a "." must name a folder, so its last part is then ".", which no file can be.
std::deque<std::string> PartsOf(const std::string& name) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string part = name.substr(start, slash - start);
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) {
      if (part.empty() || part == ".") {
        parts.emplace_back(".");
      }
      return parts;
    }
    start = slash + 1;
  }
}

// Linux's own rule under fs.protected_symlinks, applied even where that is off.
bool MayFollowLink(const struct stat& link, const struct stat& folder) {
  constexpr mode_t kStickyAndOpenToAll = S_ISVTX | S_IWOTH;
  return (folder.st_mode & kStickyAndOpenToAll) != kStickyAndOpenToAll ||
         link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// What the link opened as `link` names; nothing when it cannot be read or is too long.
std::optional<std::string> ReadLink(int link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlinkat(link, "", target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
    if (length >= 0) {
      errno = ENAMETOOLONG;
    }
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Whether `folder` is the system's list of this run's own open files, /proc/self/fd,
// whose links name open files rather than paths.
bool IsListOfOwnFiles(const struct stat& folder) {
  struct stat ownFiles {};
  return stat("/proc/self/fd", &ownFiles) == 0 && ownFiles.st_dev == folder.st_dev &&
         ownFiles.st_ino == folder.st_ino;
}

// The number `part` names, or -1 when it is not a number.
int NumberIn(const std::string& part) {
  int number = -1;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
  return error == std::errc() && end == part.data() + part.size() ? number : -1;
}

// Opens `name` in `folder` as the lookup of a part: without following it, and without
// reading or writing anything, which needs only the right to enter `folder`.
int OpenPart(int folder, const char* name) {
  return openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Closes `file` and gives back errno as it was before.
void CloseKeepingError(int file) {
  const int error = errno;
  if (file >= 0) {
    close(file);
  }
  errno = error;
}

}  // namespace

std::optional<FollowedName> FollowName(const std::string& whole) {
  if (whole.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  std::deque<std::string> parts = PartsOf(whole);
  int folder = OpenPart(AT_FDCWD, whole.front() == '/' ? "/" : ".");
  int links = 0;
  while (folder >= 0) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    // Each part is opened once and judged by what was opened: a name swapped meanwhile
    // is never what was judged.
    const int entry = OpenPart(folder, part.c_str());
    struct stat status {};
    if (entry >= 0 && fstat(entry, &status) != 0) {
      CloseKeepingError(entry);
      break;
    }
    if (entry < 0) {
      if (last && errno == ENOENT) {
        return FollowedName{.folder = folder, .name = part};
      }
      break;
    }
    if (!S_ISLNK(status.st_mode)) {
      if (last) {
        close(entry);
        return FollowedName{.folder = folder, .name = part};
      }
      if (!S_ISDIR(status.st_mode)) {
        close(entry);
        errno = ENOTDIR;
        break;
      }
      close(folder);
      folder = entry;
      continue;
    }
    struct stat folderStatus {};
    if (fstat(folder, &folderStatus) != 0 || !MayFollowLink(status, folderStatus) ||
        ++links > kMostLinks) {
      close(entry);
      errno = links > kMostLinks ? ELOOP : EACCES;
      break;
    }
    if (last && IsListOfOwnFiles(folderStatus)) {
      close(entry);
      const int number = NumberIn(part);
      if (number >= 0) {
        return FollowedName{.folder = folder, .name = part, .ownNumber = number};
      }
      errno = ENOENT;
      break;
    }
    const std::optional<std::string> target = ReadLink(entry);
    CloseKeepingError(entry);
    if (!target) {
      break;
    }
    const std::deque<std::string> targetParts = PartsOf(*target);
    parts.insert(parts.begin(), targetParts.begin(), targetParts.end());
    if (target->front() == '/') {
      close(folder);
      folder = OpenPart(AT_FDCWD, "/");
    }
  }
  CloseKeepingError(folder);
  return std::nullopt;
}

int OpenFollowedToRead(const std::string& name, struct stat* status) {
  if (name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  const std::optional<FollowedName> followed = FollowName(name);
  if (!followed) {
    return -1;
  }
  const int folder = followed->folder;
  const char* const part = followed->name.c_str();
  // Only the system's list of the run's own files is followed past its last part: its
  // links lead to the open files themselves.
  const bool own = followed->ownNumber >= 0;
  if (own) {
    const int flags = fcntl(followed->ownNumber, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) {
      close(folder);
      errno = EBADF;
      return -1;
    }
  }
  int file = -1;
  if (status == nullptr) {
    file = openat(folder, part, O_RDONLY | O_NOCTTY | O_CLOEXEC | (own ? 0 : O_NOFOLLOW));
  } else if (fstatat(folder, part, status, own ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(status->st_mode) && status->st_size > 0) {
    // Without waiting all the same, should a pipe have taken the name since.
    file =
        openat(folder, part, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (own ? 0 : O_NOFOLLOW));
  } else {
    errno = ENODATA;
  }
  CloseKeepingError(folder);
  return file;
}
