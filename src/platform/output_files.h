// How the output file is looked up, written and put in place. Names are paths in the
// system's own encoding; open files are the system's file descriptors (the C runtime's
// on Windows), held as platform/open_files.h says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/open_files.h"

// Where a name given for the output leads, found by following its symbolic links one
// folder at a time.
struct OutputPlace {
  // The folder that holds the output's last part, held open where the system works that
  // way (none elsewhere), so that what was checked in it is what is written.
  Descriptor folder{};
  // The last part's name in `folder`; the whole name, its links followed, where no
  // folder is held.
  std::filesystem::path name;
  // When the name is one of the run's own open files (/dev/stdout, /dev/fd/N,
  // /proc/self/fd/N): a copy of that descriptor, which the output is written through.
  Descriptor ownFile{};
};

// Follows `name` a part at a time, as the system would open it, and says where it leads:
// every symbolic link on the way, the last part's included, is followed where the system
// itself may follow it (see the rule below), with at most 40 links in all. A name of one
// of the run's own open files, such as /dev/stdout, leads to that file. Returns nothing,
// with nothing held open, when the name cannot lead to a file to write: it is empty,
// too long, leads through a folder that is missing, a file or not the user's to enter,
// through a loop of links, through a link whose target cannot be read, or through a
// link that another user made in a folder that anyone may write and that is sticky
// (such as /tmp), unless that user owns the folder, since such a link may lead to a file
// the user never meant to write: Linux's own rule under fs.protected_symlinks, kept
// where that is off.
std::optional<OutputPlace> FindPlace(const std::filesystem::path& name);

// What the system says about the output's place.
struct FileFacts {
  enum class Kind {
    kFreeName,      // nothing has the name yet
    kRegularFile,   // a file on a disk that the user may write
    kDeviceOrPipe,  // a device or a pipe that the user may write: nothing can take its place
    kOwnFile,       // one of the run's own open files, open for writing
    kRefused,       // opening it for writing would fail: no permission, a folder, a link,
                    // a file the system protects in a sticky folder
  };
  Kind kind = Kind::kRefused;
  std::filesystem::perms permissions = std::filesystem::perms::none;
  // The file's user and group, on systems that have them.
  unsigned owner = 0;
  unsigned group = 0;
  // Which file it is, on systems that tell: what is opened later must be the same.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Looks up what has the name of `place`, and says whether and how it could be opened for
// writing. An existing file is opened for writing, to learn whether the system lets it
// be, and closed again at once; it is neither emptied nor changed. Devices and pipes are
// not opened. A file or a pipe that the system would refuse to a program opening it as
// the shell's `>` does is refused, to root too, though it could be replaced or written:
// on Linux, under fs.protected_regular and fs.protected_fifos, one in a sticky folder
// such as /tmp that belongs to neither the user nor the folder's owner.
FileFacts LookUpForWriting(const OutputPlace& place);

// True when the system lets a new file in the folder of `place` take the place of the
// file `facts` describes. False for a file that is a mount point, whose place nothing
// else may take, and for anything the function cannot find out.
bool MayReplace(const OutputPlace& place, const FileFacts& facts);

// Opens the file or the device `facts` describes, at `place`, for writing bytes
// unchanged, without following a link that may have taken its name since, as any
// program opens a file to write it. A file is locked against other runs writing it in
// place (an advisory lock, which programs that take none do not see), and left as it
// is: EmptyFile empties it once the first bytes are ready. Returns none, with nothing
// changed, when it fails, when another run holds the lock, or when what has the name
// is not the file described.
Descriptor OpenToWriteInPlace(const OutputPlace& place, const FileFacts& facts);

// Empties the file written in place, `file`, to be written from its start. Returns
// false when the system refuses.
bool EmptyFile(int file);

// A write to a pipe whose reader has gone then fails like any other write, instead of
// ending the run.
void ReportBrokenPipesAsWriteErrors();

// A write beyond the largest file the user may write (a file-size limit, as `ulimit -f`
// sets) then fails like any other write, instead of ending the run.
void ReportFileSizeLimitAsWriteErrors();

// Writes all of `bytes` to `file`. Returns false when the system refuses any of them.
bool WriteAll(int file, std::string_view bytes);

// Asks the system to put everything written to `file` on its disk, and waits for that.
// Returns false when it cannot.
bool SyncFile(int file);

// A new file being written in the folder of the file it is to replace.
struct NewFile {
  Descriptor file{};                    // none when it could not be created
  Descriptor folder{};                  // the folder, held open where the system works that way
  std::filesystem::path temporaryName;  // in the folder; given to the file to replace
  bool named = false;                   // whether the file already has the temporary name
};

// Creates an empty file in the folder of `place`, with `permissions` less what the user's file
// creation mask takes away. Where the system offers it the file has no name until it
// is put in place, so a run ended in any way leaves nothing behind; elsewhere it is
// created as `temporaryName`, which must be free, and removed should a signal
// end the run (Ctrl-C and the like; not SIGKILL, which nothing can catch). Returns no file on
// failure.
NewFile CreateBeside(const OutputPlace& place, const std::filesystem::path& temporaryName,
                     std::filesystem::perms permissions);

// Gives `file` the owner and group of `facts` as far as the user may. Returns false when
// the group could not be kept.
bool TakeOwnerAndGroup(const NewFile& file, const FileFacts& facts);

// Copies to `file` what the file `facts` describes at `place` carries besides its bytes
// and its mode, as far as the user may: its access control list, its user.* extended
// attributes and its security label. Never its file capabilities, which the system
// drops on any write. The access control list `file` took from its folder's default is
// taken away unless the old file's took its place: a replacing file keeps exactly the
// list the old file had, none when it had none. Returns the permissions `file` must get: those of
// `facts`, but where an access control list could not be copied, with its owning group's own bits
// where the mode held the list's mask, which may give the group more.
std::filesystem::perms CopyAttributes(const OutputPlace& place, const FileFacts& facts,
                                      const NewFile& file);

// Sets the permissions of `file` exactly as given, regardless of the creation mask.
// Returns false when the system refuses.
bool SetPermissions(const NewFile& file, std::filesystem::perms permissions);

// Puts the written `file` in the place of `place`'s file: first its bytes reach the disk, then it
// takes the name, replacing any file that had it, then the folder's new entry reaches
// the disk too. Closes `file` either way. Returns false, with `file` removed and whatever
// had the name as it was, when a step before the replacement fails; true once `file`
// has the name.
bool PutInPlace(NewFile& file, const OutputPlace& place);

// Closes and removes `file`. A failure to do either goes unreported: the output is
// being given up in any case.
void Discard(NewFile& file);
