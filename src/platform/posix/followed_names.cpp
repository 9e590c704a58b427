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
Descriptor OpenPart(int folder, const char* name) {
  return Descriptor(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

std::optional<FollowedName> FollowName(const std::string& whole) {
  if (whole.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  std::deque<std::string> parts = PartsOf(whole);
  Descriptor folder = OpenPart(AT_FDCWD, whole.front() == '/' ? "/" : ".");
  int links = 0;
  while (folder) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    // Each part is opened once and judged by what was opened: a name swapped meanwhile
    // is never what was judged.
    Descriptor entry = OpenPart(folder.get(), part.c_str());
    if (!entry) {
      if (last && errno == ENOENT) {
        return FollowedName{.folder = std::move(folder), .name = part};
      }
      return std::nullopt;
    }
    struct stat status {};
    if (fstat(entry.get(), &status) != 0) {
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) {
      if (last) {
        return FollowedName{.folder = std::move(folder), .name = part};
      }
      if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return std::nullopt;
      }
      folder = std::move(entry);
      continue;
    }
    struct stat folderStatus {};
    if (fstat(folder.get(), &folderStatus) != 0) {
      return std::nullopt;
    }
    if (!MayFollowLink(status, folderStatus)) {
      errno = EACCES;
      return std::nullopt;
    }
    if (++links > kMostLinks) {
      errno = ELOOP;
      return std::nullopt;
    }
    if (last && IsListOfOwnFiles(folderStatus)) {
      const int number = NumberIn(part);
      if (number < 0) {
        errno = ENOENT;
        return std::nullopt;
      }
      return FollowedName{.folder = std::move(folder), .name = part, .ownNumber = number};
    }
    const std::optional<std::string> target = ReadLink(entry.get());
    if (!target) {
      return std::nullopt;
    }
    const std::deque<std::string> targetParts = PartsOf(*target);
    parts.insert(parts.begin(), targetParts.begin(), targetParts.end());
    if (target->front() == '/') {
      folder = OpenPart(AT_FDCWD, "/");
    }
  }
  return std::nullopt;
}

Descriptor OpenFollowedToRead(const std::string& name, struct stat* status) {
  if (name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return Descriptor();
  }
  const std::optional<FollowedName> followed = FollowName(name);
  if (!followed) {
    return Descriptor();
  }
  const int folder = followed->folder.get();
  const char* const part = followed->name.c_str();
  // Only the system's list of the run's own files is followed past its last part: its
  // links lead to the open files themselves.
  const bool own = followed->ownNumber >= 0;
  if (own) {
    const int flags = fcntl(followed->ownNumber, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) {
      errno = EBADF;
      return Descriptor();
    }
  }
  if (status == nullptr) {
    return Descriptor(
        openat(folder, part, O_RDONLY | O_NOCTTY | O_CLOEXEC | (own ? 0 : O_NOFOLLOW)));
  }
  if (fstatat(folder, part, status, own ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status->st_mode) || status->st_size == 0) {
    errno = ENODATA;
    return Descriptor();
  }
  // Without waiting all the same, should a pipe have taken the name since.
  return Descriptor(
      openat(folder, part, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (own ? 0 : O_NOFOLLOW)));
}
