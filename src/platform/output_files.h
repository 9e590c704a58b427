// How the output file is looked up, written and put in place. Names are paths in the
// system's own encoding; open files are the system's file descriptors (the C runtime's
// on Windows), -1 for none.
#pragma once

#include <filesystem>
#include <string_view>

// What the system says about a name the output is to be written to.
struct FileFacts {
  enum class Kind {
    kFreeName,      // nothing has the name yet, and its folder is there
    kRegularFile,   // a file on a disk that the user may write
    kDeviceOrPipe,  // a device or a pipe that the user may write: nothing can take its place
    kRefused,       // opening it for writing would fail: too long, a loop, no permission, a folder
  };
  Kind kind = Kind::kRefused;
  std::filesystem::perms permissions = std::filesystem::perms::none;
  // The file's user and group, on systems that have them.
  unsigned owner = 0;
  unsigned group = 0;
};

// True when the symbolic link `link` may be followed: not when another user made it in
// a folder that anyone may write and that is sticky (such as /tmp), unless that user
// owns the folder, since such a link may lead to a file the user never meant to write.
// False too when the link cannot be looked at.
bool MayFollowLink(const std::filesystem::path& link);

// Looks `name` up, following symbolic links, and says whether and how it could be
// opened for writing. An existing file is opened for writing, to learn whether the
// system lets it be, and closed again at once; it is neither emptied nor changed.
// Devices and pipes are not opened.
FileFacts LookUpForWriting(const std::filesystem::path& name);

// True when the system lets a new file in `name`'s folder take the place of the file
// `facts` describes. False for a file that is a mount point, whose place nothing else
// may take, and for anything the function cannot find out.
bool MayReplace(const std::filesystem::path& name, const FileFacts& facts);

// Opens `name` for writing bytes unchanged, emptying it when it is a file, as any
// program opens a file to write it: a file that is gone by now is created. Returns -1
// on failure.
int OpenToWriteInPlace(const std::filesystem::path& name);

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

// Closes `file`. Returns false when the system reports that writing it failed.
bool CloseFile(int file);

// A new file being written in the folder of the file it is to replace.
struct NewFile {
  int file = -1;                        // -1 when it could not be created
  int folder = -1;                      // the folder, held open where the system works that way
  std::filesystem::path temporaryName;  // in the folder; given to the file to replace
  bool named = false;                   // whether the file already has the temporary name
};

// Creates an empty file in `name`'s folder, with `permissions` less what the user's file
// creation mask takes away. Where the system offers it the file has no name until it
// is put in place, so a run ended in any way leaves nothing behind; elsewhere it is
// created as `temporaryName`, which must be free, and removed should the run be
// interrupted (Ctrl-C and the like). Returns a file of -1 on failure.
NewFile CreateBeside(const std::filesystem::path& name, const std::filesystem::path& temporaryName,
                     std::filesystem::perms permissions);

// Gives `file` the owner and group of `facts` as far as the user may. Returns false when
// the group could not be kept.
bool TakeOwnerAndGroup(const NewFile& file, const FileFacts& facts);

// Sets the permissions of `file` exactly as given, regardless of the creation mask.
// Returns false when the system refuses.
bool SetPermissions(const NewFile& file, std::filesystem::perms permissions);

// Puts the written `file` in the place of `name`: first its bytes reach the disk, then it
// takes the name, replacing any file that had it, then the folder's new entry reaches
// the disk too. Closes `file` either way. Returns false, with `file` removed and whatever
// had the name as it was, when a step before the replacement fails; true once `file`
// has the name.
bool PutInPlace(NewFile& file, const std::filesystem::path& name);

// Closes and removes `file`. A failure to do either goes unreported: the output is
// being given up in any case.
void Discard(NewFile& file);
