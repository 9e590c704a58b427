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
#include <limits>
#include <string>
#include <utility>

#include "platform/platform.h"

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

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether a file could be created as `name`: only trying tells, as the file system
// decides which characters it takes. The trial file is gone when its handle closes.
bool MayCreate(const std::filesystem::path& name) {
  const HANDLE trial = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (trial == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(trial);
  return true;
}

}  // namespace

// The file system does not list devices such as NUL or CON, so the system is asked what
// the name opens.
FileFacts LookUpForWriting(const std::filesystem::path& name) {
  FileFacts facts;
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND && MayCreate(name)) {
      facts.kind = FileFacts::Kind::kMissing;
    }
    return facts;
  }
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  facts.kind = type == FILE_TYPE_DISK ? FileFacts::Kind::kRegular : FileFacts::Kind::kOther;
  // Windows keeps only whether a file may be written, and this one may.
  facts.permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  return facts;
}

// Windows has no sticky folders, the only ones whose links are not followed.
bool MayFollowLink(const std::filesystem::path&) { return true; }

bool MayReplace(const std::filesystem::path&, const FileFacts&) { return true; }

int OpenToWriteInPlace(const std::filesystem::path& name) {
  return _wopen(name.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
}

// Windows has no signal for a broken pipe: the write fails.
void ReportBrokenPipesAsWriteErrors() {}

// Windows has no file-size limit of a process.
void ReportFileSizeLimitAsWriteErrors() {}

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

bool SyncFile(int file) { return _commit(file) == 0; }

bool CloseFile(int file) { return _close(file) == 0; }

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory) == 0) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return memory.ullAvailPhys;
}

namespace {

// The new file that Ctrl-C or Ctrl-Break must remove, kept where the console's handler,
// which runs on a thread of its own, can reach it.
std::wstring interruptedName;

BOOL WINAPI RemoveNewFile(DWORD) {
  DeleteFileW(interruptedName.c_str());
  // Not handled: the next handler, the system's own, ends the run.
  return FALSE;
}

}  // namespace

NewFile CreateBeside(const std::filesystem::path&, const std::filesystem::path& temporaryName,
                     std::filesystem::perms) {
  NewFile created;
  created.temporaryName = temporaryName;
  interruptedName = temporaryName.wstring();
  SetConsoleCtrlHandler(RemoveNewFile, TRUE);
  // Shared for deletion, so that the console's handler can remove it while it is open.
  const HANDLE file = CreateFileW(temporaryName.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    created.file = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (created.file < 0) {
      CloseHandle(file);
      DeleteFileW(temporaryName.c_str());
    }
  }
  created.named = created.file >= 0;
  if (!created.named) {
    SetConsoleCtrlHandler(RemoveNewFile, FALSE);
  }
  return created;
}

bool TakeOwnerAndGroup(const NewFile&, const FileFacts&) { return true; }

bool SetPermissions(const NewFile&, std::filesystem::perms) { return true; }

bool PutInPlace(NewFile& file, const std::filesystem::path& name) {
  const bool flushed = _commit(file.file) == 0;
  const bool closed = _close(file.file) == 0;
  file.file = -1;
  if (!flushed || !closed ||
      MoveFileExW(file.temporaryName.c_str(), name.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    Discard(file);
    return false;
  }
  file.named = false;
  SetConsoleCtrlHandler(RemoveNewFile, FALSE);
  return true;
}

void Discard(NewFile& file) {
  if (file.file >= 0) {
    _close(file.file);
    file.file = -1;
  }
  if (file.named) {
    DeleteFileW(file.temporaryName.c_str());
    SetConsoleCtrlHandler(RemoveNewFile, FALSE);
    file.named = false;
  }
}

void Pause() {
  std::cout << std::flush;
  // On a console, keys pressed before the prompt must not end the pause.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) != 0) {
    FlushConsoleInputBuffer(input);
  }
  std::system("PAUSE");
}
