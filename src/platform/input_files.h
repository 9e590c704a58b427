// The input file read where it lies, a window at a time, instead of being held whole in
// memory: only a regular file can be, since it may be read again from its start, and it
// tells when it has changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/open_files.h"

// What tells a file apart from the same file changed: a file grown, cut short or
// rewritten has another size or later times, and one put in its place another number.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t changed = 0;   // the same, for the file's status
  bool operator==(const FileStamp&) const = default;
};

// Opens `name` for reading where it lies, its links followed as OpenForReading
// (platform/text_files.h) follows them, and gives its stamp in `stamp`. Returns none
// when the name cannot be opened so: it holds a NUL byte, or
// does not name a regular file of at least one byte (a pipe or a device is read once,
// and a file that reports size 0 may still have bytes), or OpenForReading would refuse
// it, or the system cannot open it, or this system reads no file where it lies.
Descriptor OpenWhereItLies(const std::string& name, FileStamp& stamp);

// The stamp of the open `file` now. False when the system cannot tell, or `file` is
// not a regular file.
bool StampOf(int file, FileStamp& stamp);
bool StampOf(std::FILE* file, FileStamp& stamp);

// True when `name`, its links followed, is the file that `stamp` is the stamp of.
bool IsNamedBy(const FileStamp& stamp, const std::string& name);

// Reads up to `size` bytes of `file` from `offset` on into `into`. Returns how many it
// read, 0 at the end of the file, or -1 when the system cannot read.
std::int64_t ReadAt(int file, char* into, std::size_t size, std::int64_t offset);
