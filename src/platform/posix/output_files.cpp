// POSIX systems: the new file takes the old one's name by a rename, which no reader sees
// half done; where Linux offers it, the new file has no name at all until then.
#include "platform/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/posix/remove_on_interrupt.h"

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& name) {
  const std::filesystem::path folder = name.parent_path();
  return folder.empty() ? "." : folder;
}

bool IsFolder(const std::filesystem::path& name) {
  struct stat facts {};
  return stat(name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// Only trying tells: an append-only or immutable file, or one on a file system mounted
// read-only, passes the check of its permissions and is refused all the same.
bool MayOpenForWriting(const std::filesystem::path& name) {
  // Without O_TRUNC and O_CREAT, it changes nothing; O_NONBLOCK keeps a pipe put in the
  // file's place meanwhile from waiting for a reader.
  const int file = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    return false;
  }
  close(file);
  return true;
}

// Whether `name` is a mount of its own, such as a file bound onto another as containers
// bind /etc/hosts: its mount is not its folder's. True when it cannot be told.
bool IsMountPoint(const std::filesystem::path& name, const std::filesystem::path& folder) {
#ifdef STATX_MNT_ID
  struct statx fileMount {};
  struct statx folderMount {};
  if (statx(AT_FDCWD, name.c_str(), 0, STATX_MNT_ID, &fileMount) == 0 &&
      statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &folderMount) == 0 &&
      (fileMount.stx_mask & folderMount.stx_mask & STATX_MNT_ID) != 0) {
    return fileMount.stx_mnt_id != folderMount.stx_mnt_id;
  }
#endif
  // Where the system names no mounts, only one of another file system is seen.
  struct stat file {};
  struct stat parent {};
  return stat(name.c_str(), &file) != 0 || stat(folder.c_str(), &parent) != 0 ||
         file.st_dev != parent.st_dev;
}

}  // namespace

bool MayFollowLink(const std::filesystem::path& link) {
  struct stat linkStatus {};
  struct stat folderStatus {};
  if (lstat(link.c_str(), &linkStatus) != 0 || stat(FolderOf(link).c_str(), &folderStatus) != 0) {
    return false;
  }
  // Linux's own rule under fs.protected_symlinks, applied even where that is off.
  constexpr mode_t kStickyAndOpenToAll = S_ISVTX | S_IWOTH;
  return (folderStatus.st_mode & kStickyAndOpenToAll) != kStickyAndOpenToAll ||
         linkStatus.st_uid == geteuid() || linkStatus.st_uid == folderStatus.st_uid;
}

FileFacts LookUpForWriting(const std::filesystem::path& name) {
  FileFacts facts;
  struct stat status {};
  if (stat(name.c_str(), &status) != 0) {
    // Any other failure (a name too long, a loop, a folder that is a file, no right to
    // look) would fail an open too.
    if (errno == ENOENT && IsFolder(FolderOf(name))) {
      facts.kind = FileFacts::Kind::kFreeName;
    }
    return facts;
  }
  if (S_ISDIR(status.st_mode)) {
    return facts;
  }
  // Opening a device or a pipe may do more than open it: a tape rewinds, a pipe waits.
  const bool regular = S_ISREG(status.st_mode);
  if (regular ? !MayOpenForWriting(name)
              : faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    return facts;
  }
  facts.kind = regular ? FileFacts::Kind::kRegularFile : FileFacts::Kind::kDeviceOrPipe;
  facts.permissions = static_cast<std::filesystem::perms>(status.st_mode & 07777);
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
  return facts;
}

bool MayReplace(const std::filesystem::path& name, const FileFacts& facts) {
  const std::filesystem::path folder = FolderOf(name);
  struct stat status {};
  // Creating and renaming need no right to read the folder's list of names.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
      stat(folder.c_str(), &status) != 0 || IsMountPoint(name, folder)) {
    return false;
  }
  // In a sticky folder such as /tmp, only the file's owner, the folder's owner and root
  // may take a file's name away.
  const uid_t user = geteuid();
  return (status.st_mode & S_ISVTX) == 0 || user == 0 || user == facts.owner ||
         user == status.st_uid;
}

int OpenToWriteInPlace(const std::filesystem::path& name) {
  // With O_CREAT, as other programs open it, so that where the system protects files in
  // sticky folders (Linux's fs.protected_regular) it refuses another user's file there,
  // which may have been planted for the user to write, as it would refuse it to them.
  constexpr mode_t kNewFile = 0666;
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, kNewFile);
}

void ReportBrokenPipesAsWriteErrors() { std::signal(SIGPIPE, SIG_IGN); }

void ReportFileSizeLimitAsWriteErrors() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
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

bool SyncFile(int file) { return fsync(file) == 0; }

bool CloseFile(int file) { return close(file) == 0; }

namespace {

// The name by which the system shows an open file, for giving an unnamed one a name.
std::string OpenFileName(int file) { return "/proc/self/fd/" + std::to_string(file); }

// A file without a name, on systems and file systems that offer one; -1 elsewhere. It
// is of no use unless it can be named later.
int CreateUnnamed(int folder, mode_t permissions) {
#ifdef O_TMPFILE
  const int file = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
  if (file >= 0 && access(OpenFileName(file).c_str(), F_OK) != 0) {
    close(file);
    return -1;
  }
  return file;
#else
  static_cast<void>(folder);
  static_cast<void>(permissions);
  return -1;
#endif
}

// Gives the unnamed `file` its temporary name, the step before it takes the real one.
bool NameUnnamed(const NewFile& file) {
  const std::string name = file.temporaryName.filename().string();
  return linkat(AT_FDCWD, OpenFileName(file.file).c_str(), file.folder, name.c_str(),
                AT_SYMLINK_FOLLOW) == 0;
}

void CloseFileAndFolder(NewFile& file) {
  if (file.file >= 0) {
    close(file.file);
  }
  if (file.folder >= 0) {
    close(file.folder);
  }
  file.file = -1;
  file.folder = -1;
}

}  // namespace

NewFile CreateBeside(const std::filesystem::path& name, const std::filesystem::path& temporaryName,
                     std::filesystem::perms permissions) {
  NewFile created;
  created.temporaryName = temporaryName;
  const std::filesystem::path folder = FolderOf(name);
  created.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  // A folder the user may write and enter but not read can still hold the new file and
  // have it renamed; only its sync is then out of reach, which PutInPlace forgives.
  if (created.folder < 0 && errno == EACCES) {
    created.folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
#endif
  if (created.folder < 0) {
    return created;
  }
  const auto bits = static_cast<mode_t>(permissions & std::filesystem::perms::mask);
  created.file = CreateUnnamed(created.folder, bits);
  if (created.file >= 0) {
    return created;
  }
  const std::string temporary = temporaryName.filename().string();
  created.named = true;
  RemoveOnInterrupt(created);
  created.file = openat(created.folder, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, bits);
  if (created.file < 0) {
    StopRemovingOnInterrupt();
    created.named = false;
    CloseFileAndFolder(created);
  }
  return created;
}

bool TakeOwnerAndGroup(const NewFile& file, const FileFacts& facts) {
  // Only root may give a file away; the group may be any the user belongs to.
  return fchown(file.file, facts.owner, facts.group) == 0 ||
         fchown(file.file, static_cast<uid_t>(-1), facts.group) == 0;
}

bool SetPermissions(const NewFile& file, std::filesystem::perms permissions) {
  return fchmod(file.file, static_cast<mode_t>(permissions & std::filesystem::perms::mask)) == 0;
}

bool PutInPlace(NewFile& file, const std::filesystem::path& name) {
  if (fsync(file.file) != 0) {
    Discard(file);
    return false;
  }
  if (!file.named) {
    // Named only for as long as it takes to rename it, but an interrupt between the
    // two must not leave it behind.
    RemoveOnInterrupt(file);
    file.named = NameUnnamed(file);
    if (!file.named) {
      StopRemovingOnInterrupt();
      Discard(file);
      return false;
    }
  }
  const std::string temporary = file.temporaryName.filename().string();
  const std::string target = name.filename().string();
  if (renameat(file.folder, temporary.c_str(), file.folder, target.c_str()) != 0) {
    Discard(file);
    return false;
  }
  StopRemovingOnInterrupt();
  // The new file has its name now, its bytes on the disk, and nothing can undo that: a
  // folder whose entries cannot be synced (a few file systems refuse) is no reason to
  // say the output failed.
  fsync(file.folder);
  CloseFileAndFolder(file);
  return true;
}

void Discard(NewFile& file) {
  if (file.named) {
    unlinkat(file.folder, file.temporaryName.filename().c_str(), 0);
    StopRemovingOnInterrupt();
    file.named = false;
  }
  CloseFileAndFolder(file);
}
