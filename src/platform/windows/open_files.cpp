// Windows: the numbers are the C runtime's.
#include "platform/open_files.h"

#include <io.h>

#include <cerrno>

void Descriptor::Reset(int number) {
  if (number_ >= 0) {
    const int error = errno;
    _close(number_);
    errno = error;
  }
  number_ = number;
}

bool Descriptor::Close() { return number_ >= 0 && _close(Release()) == 0; }
