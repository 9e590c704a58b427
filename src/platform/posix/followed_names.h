// A name followed a part at a time, as the system would open it, but with each link on
// the way judged first: what the output's place and the input's open both go by, so
// that a name leads to the same file whichever of the two it is given for.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/open_files.h"

// Where a name leads.
struct FollowedName {
  // The folder that holds the last part, held open.
  Descriptor folder{};
  // The last part's name in `folder`: no link, or nothing yet.
  std::string name;
  // When the name is one of the run's own open files (/dev/stdout, /dev/fd/N,
  // /proc/self/fd/N): that file's number, and `folder` the list of the run's own files.
  // -1 otherwise.
  int ownNumber = -1;
};

// Follows `name` as FindPlace (platform/output_files.h) says. Returns nothing, with
// nothing held open and errno saying why, when the name cannot lead to a file: it is
// empty, leads through a folder that is missing, a file or not the user's to enter,
// through a loop of more than 40 links, through a link whose target cannot be read, or
// through a link that another user made in a folder that anyone may write and that is
// sticky, unless that user owns the folder (EACCES, as Linux says under
// fs.protected_symlinks).
std::optional<FollowedName> FollowName(const std::string& name);

// Opens `name`, followed as FollowName says, for reading its bytes. A name of one of the
// run's own open files opens that file again, unless the run holds it open only for
// writing: reading its standard output piped to another program would wait for the run
// itself. With `status`, only a regular file of at least one byte is opened, looked at
// first so that a pipe is not waited on, and `status` holds what was looked at.
// Returns none, with errno saying why (EBADF for a file open only for writing, ENODATA
// for what is not a regular file of at least one byte), when it cannot be opened so.
Descriptor OpenFollowedToRead(const std::string& name, struct stat* status);
