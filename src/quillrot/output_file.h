// The output file, opened so that a file it replaces stays as it was until the new text
// is whole and on the disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/output_files.h"

class OutputFile {
 public:
  // Opens `name` for the output, following symbolic links to the file they name, one
  // folder at a time (see FindPlace).
  // - A file whose folder lets a new file take its place, or a name not yet taken, gets a
  //   new file in the same folder. It takes the name only on Commit, with the old file's
  //   permissions and, as far as the user may, its owner and group; a group it cannot
  //   keep gets no more access than others had.
  // - A file the user may write but may not replace, because its folder is not the
  //   user's to change or because it is a mount point, is emptied and written in place,
  //   locked against another run writing it in place at the same time.
  // - A device or a pipe is written as it is.
  // - A name of one of the run's own open files (/dev/stdout and the like) is written
  //   through that file, from where it stands, never replaced.
  // From then on a write beyond a file-size limit fails, instead of ending the run.
  // Returns nothing, with nothing changed, when the name cannot be opened for writing:
  // it holds a NUL byte, is too long, names a folder or a loop of links, lies in a
  // missing folder, leads through a link another user made in a sticky folder, names a
  // file that another run is writing in place, or the system would not let the user
  // open the file for writing (no permission, a file that may only be appended to).
  static std::optional<OutputFile> Open(const std::string& name);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Abandons the output unless it was committed.
  ~OutputFile();

  // Writes `bytes` after those written before. Returns false when the system refuses
  // any of them.
  bool Write(std::string_view bytes);

  // Makes what was written the file of that name, on the disk. Returns false when that
  // fails; a file that was to be replaced is then as it was.
  bool Commit();

  // Gives up the output: a new file is removed, and a file it was to replace stays as
  // it was. What was written in place or to a device stays written.
  void Abandon();

  // True when the file itself is written, so that a failed write leaves it partly
  // overwritten.
  bool WritesInPlace() const;

  // True when the output takes its name through a new file on Commit, so that nothing
  // written reaches the name before then.
  bool ReplacesThroughNewFile() const { return way_ == Way::kNewFileBeside; }

 private:
  // How the output reaches `target_`.
  enum class Way {
    kNewFileBeside,  // a new file in its folder takes its name on Commit
    kInPlace,        // the file itself is emptied and written
    kDeviceOrPipe,   // the device or the pipe itself is written
    kOwnFile,        // one of the run's own open files is written through
  };

  explicit OutputFile(OutputPlace place);
  // Empties a file written in place the first time it is asked. Returns false when
  // that fails.
  bool EmptiedIfInPlace();
  // Opens the file `facts` describes itself, for kInPlace or kDeviceOrPipe.
  bool OpenTargetItself(Way way, const FileFacts& facts);
  // A new file that is to take the place of the file `facts` describes, if any.
  bool OpenNewFileBeside(const FileFacts& facts);

  Way way_ = Way::kNewFileBeside;
  OutputPlace place_;
  NewFile newFile_;        // for kNewFileBeside
  Descriptor targetFile_;  // for kInPlace and kDeviceOrPipe
  // What a replaced file's permissions become; none for a new name, whose file keeps
  // what it was created with.
  std::optional<std::filesystem::perms> finalPermissions_;
  bool finished_ = false;
  // Whether a file written in place has been emptied: not before the first bytes are
  // ready, so that an output given up before them leaves the file as it was.
  bool emptied_ = false;
};
