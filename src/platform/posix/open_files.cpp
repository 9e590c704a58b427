/*
 * Closes the file number a Descriptor holds: Reset keeps errno unchanged, Close reports whether
 * closing succeeded.
 */
#include "platform/open_files.h"

#include <unistd.h>

#include <cerrno>

void Descriptor::Reset(int number) {
  if (number_ >= 0) {
    const int error = errno;
    close(number_);
    errno = error;
  }
  number_ = number;
}

bool Descriptor::Close() { return number_ >= 0 && close(Release()) == 0; }
