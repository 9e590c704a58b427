// Windows: text files end their lines with CR LF and end at a Ctrl-Z byte, and the
// command processor's "PAUSE" does the waiting at the end of a run.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "platform.h"

TextRules PlatformTextRules() { return {.endsAtCtrlZ = true, .writesCrLf = true}; }

void ReadStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

// A program's narrow arguments are in the system's code page, which may lack
// characters the user typed; the wide command line has them all.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv + std::min(argc, 1), argv + argc};
  }
  std::vector<std::string> words;
  for (int i = 1; i < count; ++i) {
    // A lone surrogate, which no UTF-8 can hold, becomes U+FFFD.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(static_cast<std::size_t>(std::max(bytes, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), bytes, nullptr, nullptr);
    word.pop_back();  // the terminating NUL
    words.push_back(std::move(word));
  }
  LocalFree(wide);
  return words;
}

std::FILE* OpenForReading(const std::string& name) {
  const std::filesystem::path path(std::u8string(name.begin(), name.end()));
  return _wfopen(path.c_str(), L"rb");
}

// Large pages need a privilege that ordinary users lack.
void PreferLargePages(void*, std::size_t) {}

// The file system does not list devices such as NUL or CON, so the system is asked what
// the name opens.
bool IsDeviceOrPipe(const std::filesystem::path& name) {
  const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// Windows keeps only whether a file may be written.
int OpenForWriting(const std::filesystem::path& name, OpenMode mode,
                   std::filesystem::perms permissions) {
  const int how = mode == OpenMode::kNewOnly ? _O_CREAT | _O_EXCL : _O_CREAT | _O_TRUNC;
  const bool writable =
      (permissions & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
  return _wopen(name.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT | how,
                writable ? _S_IREAD | _S_IWRITE : _S_IREAD);
}

bool WriteAll(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int written = _write(file, bytes.data(), chunk);
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool CloseFile(int file) { return _close(file) == 0; }

void Pause() {
  std::cout << std::flush;
  std::system("PAUSE");
}
