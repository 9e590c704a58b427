// POSIX systems: the name is followed a folder at a time, so that each link on the way is
// judged and the file checked is the file written; the new file takes the old one's name
// by a rename, which no reader sees half done; where Linux offers it, the new file has
// no name at all until then.
#include "platform/output_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/ending_signals.h"
#include "platform/posix/followed_names.h"

namespace {

// The extended attribute that holds a file's access control list.
constexpr char kAccessList[] = "system.posix_acl_access";

// The run's open file numbered `number`, copied, when it is open for writing; none when
// it is not open, or open only for reading.
Descriptor CopyOfOwnFile(int number) {
  const int flags = fcntl(number, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
    return Descriptor();
  }
  return Descriptor(fcntl(number, F_DUPFD_CLOEXEC, 0));
}

}  // namespace

std::optional<OutputPlace> FindPlace(const std::filesystem::path& name) {
  std::optional<FollowedName> followed = FollowName(name.native());
  if (!followed) {
    return std::nullopt;
  }
  OutputPlace place{.folder = std::move(followed->folder), .name = std::move(followed->name)};
  if (followed->ownNumber >= 0) {
    place.ownFile = CopyOfOwnFile(followed->ownNumber);
    if (!place.ownFile) {
      return std::nullopt;
    }
  }
  return place;
}

namespace {

// Only trying tells: an append-only or immutable file, or one on a file system mounted
// read-only, passes the check of its permissions and is refused all the same.
bool MayOpenForWriting(const OutputPlace& place) {
  // Without O_TRUNC and O_CREAT, it changes nothing; O_NONBLOCK keeps a pipe put in the
  // file's place meanwhile from waiting for a reader.
  return static_cast<bool>(
      Descriptor(openat(place.folder.get(), place.name.c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)));
}

// Whether the file of `place` is a mount of its own, such as a file bound onto another
// as containers bind /etc/hosts: its mount is not its folder's. True when it cannot be
// told.
bool IsMountPoint(const OutputPlace& place) {
  const char* name = place.name.c_str();
#ifdef STATX_MNT_ID
  struct statx fileMount {};
  struct statx folderMount {};
  if (statx(place.folder.get(), name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &fileMount) == 0 &&
      statx(place.folder.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &folderMount) == 0 &&
      (fileMount.stx_mask & folderMount.stx_mask & STATX_MNT_ID) != 0) {
    return fileMount.stx_mnt_id != folderMount.stx_mnt_id;
  }
#endif
  // Where the system names no mounts, only one of another file system is seen.
  struct stat file {};
  struct stat parent {};
  return fstatat(place.folder.get(), name, &file, AT_SYMLINK_NOFOLLOW) != 0 ||
         fstat(place.folder.get(), &parent) != 0 || file.st_dev != parent.st_dev;
}

// How far Linux's protection `setting` (fs.protected_regular or fs.protected_fifos)
// reaches: 0, off, where it cannot be read, as on other systems.
int ProtectionLevel(const char* setting) {
  std::ifstream in(setting);
  int level = 0;
  return in >> level ? level : 0;
}

// Linux's fs.protected_regular and fs.protected_fifos: while they are on, the system
// refuses a file or a FIFO in a sticky folder to a program that opens it with O_CREAT,
// as programs do to write a file, root included, unless the file is that program's
// user's or the folder owner's: in a folder that others may write, and at level 2 in
// one that its group may write too. Such a file may have been put there by another user
// to catch what root writes; it is refused here too, though the tool replaces it or
// opens it without O_CREAT.
bool SystemRefusesInStickyFolder(int folder, const struct stat& file) {
  const char* const setting = S_ISREG(file.st_mode)    ? "/proc/sys/fs/protected_regular"
                              : S_ISFIFO(file.st_mode) ? "/proc/sys/fs/protected_fifos"
                                                       : nullptr;
  const int level = setting == nullptr ? 0 : ProtectionLevel(setting);
  if (level == 0) {
    return false;
  }
  struct stat status {};
  if (fstat(folder, &status) != 0) {
    return true;
  }
  if ((status.st_mode & S_ISVTX) == 0 || file.st_uid == status.st_uid || file.st_uid == geteuid()) {
    return false;
  }
  return (status.st_mode & S_IWOTH) != 0 || (level >= 2 && (status.st_mode & S_IWGRP) != 0);
}

}  // namespace

FileFacts LookUpForWriting(const OutputPlace& place) {
  FileFacts facts;
  if (place.ownFile) {
    facts.kind = FileFacts::Kind::kOwnFile;
    return facts;
  }
  struct stat status {};
  if (fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    // The folder is held open, so only the name can be missing.
    if (errno == ENOENT) {
      facts.kind = FileFacts::Kind::kFreeName;
    }
    return facts;
  }
  // A link here has taken the name since it was followed.
  if (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode)) {
    return facts;
  }
  // Whether it would be replaced or written in place, as the shell's `>` would be.
  if (SystemRefusesInStickyFolder(place.folder.get(), status)) {
    return facts;
  }
  // Opening a device or a pipe may do more than open it: a tape rewinds, a pipe waits.
  const bool regular = S_ISREG(status.st_mode);
  if (regular ? !MayOpenForWriting(place)
              : faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0) {
    return facts;
  }
  facts.kind = regular ? FileFacts::Kind::kRegularFile : FileFacts::Kind::kDeviceOrPipe;
  facts.permissions = static_cast<std::filesystem::perms>(status.st_mode & 07777);
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
  facts.device = status.st_dev;
  facts.inode = status.st_ino;
  return facts;
}

bool MayReplace(const OutputPlace& place, const FileFacts& facts) {
  struct stat status {};
  // Creating and renaming need no right to read the folder's list of names.
  if (faccessat(place.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0 ||
      fstat(place.folder.get(), &status) != 0 || IsMountPoint(place)) {
    return false;
  }
  // In a sticky folder such as /tmp, only the file's owner, the folder's owner and root
  // may take a file's name away.
  const uid_t user = geteuid();
  return (status.st_mode & S_ISVTX) == 0 || user == 0 || user == facts.owner ||
         user == status.st_uid;
}

Descriptor OpenToWriteInPlace(const OutputPlace& place, const FileFacts& facts) {
  const bool regular = facts.kind == FileFacts::Kind::kRegularFile;
  // Without O_CREAT, so that a file gone by now is not made anew, and without O_TRUNC,
  // so that nothing is emptied before it is known to be the file that was checked.
  Descriptor file(
      openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    return file;
  }
  struct stat status {};
  const bool same = fstat(file.get(), &status) == 0 && status.st_dev == facts.device &&
                    status.st_ino == facts.inode;
  // Two runs writing one file at once would leave a mix of both.
  if (!same || (regular && flock(file.get(), LOCK_EX | LOCK_NB) != 0)) {
    return Descriptor();
  }
  return file;
}

bool EmptyFile(int file) { return ftruncate(file, 0) == 0; }

void ReportBrokenPipesAsWriteErrors() { IgnoreFromNowOn(SIGPIPE); }

void ReportFileSizeLimitAsWriteErrors() {
#ifdef SIGXFSZ
  IgnoreFromNowOn(SIGXFSZ);
#endif
}

namespace {

// Starts putting on the disk what has been written to `file` and is not there yet,
// without waiting for it, so that the disk works while the rest is made and the sync
// before the file takes its name finds little left to do. Linux alone offers it; on a
// pipe, a device or a file system in memory it does nothing, and whatever it meets,
// the sync reports.
void StartWriteBack(int file) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(file);
#endif
}

}  // namespace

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
  StartWriteBack(file);
  return true;
}

bool SyncFile(int file) { return fsync(file) == 0; }

namespace {

// The name by which the system shows an open file, for giving an unnamed one a name.
std::string OpenFileName(int file) { return "/proc/self/fd/" + std::to_string(file); }

// A file without a name, on systems and file systems that offer one; none elsewhere. It
// is of no use unless it can be named later.
Descriptor CreateUnnamed(int folder, mode_t permissions) {
#ifdef O_TMPFILE
  Descriptor file(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions));
  if (file && access(OpenFileName(file.get()).c_str(), F_OK) != 0) {
    return Descriptor();
  }
  return file;
#else
  static_cast<void>(folder);
  static_cast<void>(permissions);
  return Descriptor();
#endif
}

// Gives the unnamed `file` its temporary name, the step before it takes the real one.
bool NameUnnamed(const NewFile& file) {
  const std::string name = file.temporaryName.filename().string();
  return linkat(AT_FDCWD, OpenFileName(file.file.get()).c_str(), file.folder.get(), name.c_str(),
                AT_SYMLINK_FOLLOW) == 0;
}

// Until StopRemovingOnEndingSignal, a signal that ends the run removes the named `file`.
void RemoveOnEndingSignal(const NewFile& file) {
  ::RemoveOnEndingSignal(file.folder.get(), file.temporaryName.filename().native());
}

void CloseFileAndFolder(NewFile& file) {
  file.file.Reset();
  file.folder.Reset();
}

}  // namespace

NewFile CreateBeside(const OutputPlace& place, const std::filesystem::path& temporaryName,
                     std::filesystem::perms permissions) {
  NewFile created;
  created.temporaryName = temporaryName;
  // Opened again for reading, which syncing it needs.
  created.folder.Reset(openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#ifdef O_PATH
  // A folder the user may write and enter but not read can still hold the new file and
  // have it renamed; only its sync is then out of reach, which PutInPlace forgives.
  if (!created.folder && errno == EACCES) {
    created.folder.Reset(openat(place.folder.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
#endif
  if (!created.folder) {
    return created;
  }
  const auto bits = static_cast<mode_t>(permissions & std::filesystem::perms::mask);
  created.file = CreateUnnamed(created.folder.get(), bits);
  if (created.file) {
    return created;
  }
  const std::string temporary = temporaryName.filename().string();
  // The name is the tool's to remove only once this open has made the file: a signal
  // meanwhile waits, so that its clean-up cannot remove a file of the same name that
  // another made first.
  HoldEndingSignals();
  created.file.Reset(openat(created.folder.get(), temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, bits));
  if (created.file) {
    created.named = true;
    RemoveOnEndingSignal(created);
  } else {
    CloseFileAndFolder(created);
  }
  LetEndingSignalsThrough();
  return created;
}

bool TakeOwnerAndGroup(const NewFile& file, const FileFacts& facts) {
  // Only root may give a file away; the group may be any the user belongs to.
  return fchown(file.file.get(), facts.owner, facts.group) == 0 ||
         fchown(file.file.get(), static_cast<uid_t>(-1), facts.group) == 0;
}

namespace {

// The attributes a new file takes over from the file it replaces. Others are the
// system's own (file capabilities, which a write drops on purpose) or need privileges.
bool IsCopied(std::string_view attribute) {
  return attribute.starts_with("user.") || attribute == kAccessList ||
         attribute == "security.selinux";
}

// The value of `attribute` of `file`; nothing when it cannot be read.
std::optional<std::string> AttributeOf(int file, const char* attribute) {
  const ssize_t size = fgetxattr(file, attribute, nullptr, 0);
  if (size < 0) {
    return std::nullopt;
  }
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t read = fgetxattr(file, attribute, value.data(), value.size());
  if (read < 0) {
    return std::nullopt;
  }
  value.resize(static_cast<std::size_t>(read));
  return value;
}

// The names of the attributes of `file`, each ended by a NUL byte; empty when none can
// be listed.
std::string AttributeNames(int file) {
  const ssize_t size = flistxattr(file, nullptr, 0);
  if (size <= 0) {
    return {};
  }
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = flistxattr(file, names.data(), names.size());
  names.resize(listed < 0 ? 0 : static_cast<std::size_t>(listed));
  return names;
}

// The permission bits of the owning group's own entry in an access control list, as
// the system stores it (a version, then entries of a tag, bits and an id); nothing when
// the list has none.
std::optional<unsigned> OwningGroupBits(std::string_view list) {
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;
  constexpr unsigned kOwningGroup = 0x04;
  for (std::size_t at = kHeader; at + kEntry <= list.size(); at += kEntry) {
    const auto byte = [&list, at](std::size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(list[at + i]));
    };
    if ((byte(0) | byte(1) << 8) == kOwningGroup) {
      return (byte(2) | byte(3) << 8) & 07;
    }
  }
  return std::nullopt;
}

// A new file in a folder with a default access list is given that list; one that
// replaces a file takes the old file's list instead, or none when it had none or its
// list could not be copied, so that it gives nobody an access the old file never
// gave, not even once a later chmod widens its mask.
void DropInheritedList(const NewFile& file, bool listCopied) {
  if (!listCopied) {
    fremovexattr(file.file.get(), kAccessList);
  }
}

}  // namespace

std::filesystem::perms CopyAttributes(const OutputPlace& place, const FileFacts& facts,
                                      const NewFile& file) {
  std::filesystem::perms permissions = facts.permissions;
  const Descriptor old(openat(place.folder.get(), place.name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!old || fstat(old.get(), &status) != 0 || status.st_dev != facts.device ||
      status.st_ino != facts.inode) {
    DropInheritedList(file, false);
    return permissions;
  }
  const std::string names = AttributeNames(old.get());
  bool listCopied = false;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    const std::string name = names.substr(at, end - at);
    at = end == std::string::npos ? names.size() : end + 1;
    if (!IsCopied(name)) {
      continue;
    }
    const std::optional<std::string> value = AttributeOf(old.get(), name.c_str());
    const bool copied =
        value && fsetxattr(file.file.get(), name.c_str(), value->data(), value->size(), 0) == 0;
    listCopied = listCopied || (copied && name == kAccessList);
    // Without the list, what the mode's group bits held was the list's mask.
    if (!copied && name == kAccessList && value) {
      if (const std::optional<unsigned> bits = OwningGroupBits(*value)) {
        permissions = static_cast<std::filesystem::perms>(
            (static_cast<unsigned>(permissions) & ~070U) | *bits << 3);
      }
    }
  }
  DropInheritedList(file, listCopied);
  return permissions;
}

bool SetPermissions(const NewFile& file, std::filesystem::perms permissions) {
  return fchmod(file.file.get(), static_cast<mode_t>(permissions & std::filesystem::perms::mask)) ==
         0;
}

bool PutInPlace(NewFile& file, const OutputPlace& place) {
  if (fsync(file.file.get()) != 0) {
    Discard(file);
    return false;
  }
  const bool held = !file.named;
  if (held) {
    // Named only for as long as it takes to rename it: a signal that comes between the
    // two waits until the name is the output's, or gone.
    HoldEndingSignals();
    file.named = NameUnnamed(file);
  }
  const std::string temporary = file.temporaryName.filename().string();
  if (!file.named ||
      renameat(file.folder.get(), temporary.c_str(), file.folder.get(), place.name.c_str()) != 0) {
    Discard(file);
    if (held) {
      LetEndingSignalsThrough();
    }
    return false;
  }
  StopRemovingOnEndingSignal();
  if (held) {
    LetEndingSignalsThrough();
  }
  // The new file has its name now, its bytes on the disk, and nothing can undo that: a
  // folder whose entries cannot be synced (a few file systems refuse) is no reason to
  // say the output failed.
  fsync(file.folder.get());
  CloseFileAndFolder(file);
  return true;
}

void Discard(NewFile& file) {
  if (file.named) {
    unlinkat(file.folder.get(), file.temporaryName.filename().c_str(), 0);
    StopRemovingOnEndingSignal();
    file.named = false;
  }
  CloseFileAndFolder(file);
}
