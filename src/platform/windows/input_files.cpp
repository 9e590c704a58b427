// Windows: every text is held whole in memory, so no file is read where it lies.
#include "platform/input_files.h"

Descriptor OpenWhereItLies(const std::string& /*name*/, FileStamp& /*stamp*/) {
  return Descriptor();
}

bool StampOf(int /*file*/, FileStamp& /*stamp*/) { return false; }

bool StampOf(std::FILE* /*file*/, FileStamp& /*stamp*/) { return false; }

bool IsNamedBy(const FileStamp& /*stamp*/, const std::string& /*name*/) { return false; }

std::int64_t ReadAt(int /*file*/, char* /*into*/, std::size_t /*size*/, std::int64_t /*offset*/) {
  return -1;
}
