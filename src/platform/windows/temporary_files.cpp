// Windows: a file is made under a name of its own and opened to be deleted when it is
// closed, since Windows lets no open file lose its name.
#include "platform/temporary_files.h"

#include <windows.h>

#include <cerrno>
#include <system_error>

std::filesystem::path TemporaryFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path() : folder;
}

Stream OpenUnnamedFile(const std::filesystem::path& folder) {
  wchar_t name[MAX_PATH];
  if (folder.empty() || GetTempFileNameW(folder.c_str(), L"qrg", 0, name) == 0) {
    errno = folder.empty() ? ENOENT : EACCES;
    return nullptr;
  }
  // "D": deleted when closed.
  return Stream(_wfopen(name, L"w+bD"));
}
