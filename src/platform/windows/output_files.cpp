// Windows: the new file is created under its temporary name, and takes the old one's
// place by a move that replaces it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include "platform/output_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <system_error>

#include "platform/windows/ending_signals.h"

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

// Windows has no sticky folders, the only ones whose links are not followed, and keeps
// no folder open: the name, its links followed, is looked up afresh at each step.
std::optional<OutputPlace> FindPlace(const std::filesystem::path& name) {
  constexpr int kMostLinks = 40;  // beyond this the system itself calls it a loop
  std::filesystem::path followed = name;
  for (int link = 0; link <= kMostLinks; ++link) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(followed, error);
    // Not a link, or one the system will not show: the lookup then says what it is.
    if (error) {
      return OutputPlace{.name = followed};
    }
    followed = target.is_absolute() ? target : followed.parent_path() / target;
  }
  return std::nullopt;
}

// The file system does not list devices such as NUL or CON, so the system is asked what
// the name opens.
FileFacts LookUpForWriting(const OutputPlace& place) {
  const std::filesystem::path& name = place.name;
  FileFacts facts;
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND && MayCreate(name)) {
      facts.kind = FileFacts::Kind::kFreeName;
    }
    return facts;
  }
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  facts.kind =
      type == FILE_TYPE_DISK ? FileFacts::Kind::kRegularFile : FileFacts::Kind::kDeviceOrPipe;
  // Windows keeps only whether a file may be written, and this one may.
  facts.permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  return facts;
}

// Any file the user may write may be replaced, so nothing is written in place but
// devices, which need no lock.
bool MayReplace(const OutputPlace&, const FileFacts&) { return true; }

Descriptor OpenToWriteInPlace(const OutputPlace& place, const FileFacts&) {
  return Descriptor(_wopen(place.name.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT));
}

bool EmptyFile(int file) { return _chsize_s(file, 0) == 0; }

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

NewFile CreateBeside(const OutputPlace&, const std::filesystem::path& temporaryName,
                     std::filesystem::perms) {
  NewFile created;
  created.temporaryName = temporaryName;
  RemoveOnEndingSignal(temporaryName);
  // Shared for deletion, so that the console's handler can remove it while it is open.
  const HANDLE file = CreateFileW(temporaryName.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    created.file.Reset(_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY));
    if (!created.file) {
      CloseHandle(file);
      DeleteFileW(temporaryName.c_str());
    }
  }
  created.named = static_cast<bool>(created.file);
  if (!created.named) {
    StopRemovingOnEndingSignal();
  }
  return created;
}

bool TakeOwnerAndGroup(const NewFile&, const FileFacts&) { return true; }

// Windows keeps its attributes and access lists apart from the POSIX ones, and only
// whether the file may be written, which a new file allows.
std::filesystem::perms CopyAttributes(const OutputPlace&, const FileFacts& facts, const NewFile&) {
  return facts.permissions;
}

bool SetPermissions(const NewFile&, std::filesystem::perms) { return true; }

bool PutInPlace(NewFile& file, const OutputPlace& place) {
  const bool flushed = _commit(file.file.get()) == 0;
  const bool closed = file.file.Close();
  if (!flushed || !closed ||
      MoveFileExW(file.temporaryName.c_str(), place.name.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    Discard(file);
    return false;
  }
  file.named = false;
  StopRemovingOnEndingSignal();
  return true;
}

void Discard(NewFile& file) {
  file.file.Reset();
  if (file.named) {
    DeleteFileW(file.temporaryName.c_str());
    StopRemovingOnEndingSignal();
    file.named = false;
  }
}
