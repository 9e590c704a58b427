/*
 * Copies standard input to a temporary file that can be read again, and writes shifted blocks to
 * standard output. For a terminal, each block joins the bytes held from the one before, and what
 * cannot be shown yet waits in held_. Finish must therefore follow the last Write, or that tail is
 * lost.
 */
#include "guess/decode.h"

#include <cerrno>
#include <filesystem>
#include <memory>

#include "guess/preview.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::size_t kSpoolBlock = std::size_t{1} << 20;

// An empty file that is removed when it is closed, or nullptr with errno set.
std::FILE* OpenUnnamedFile() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    errno = error.value();
    return nullptr;
  }
#ifdef _WIN32
  wchar_t name[MAX_PATH];
  if (GetTempFileNameW(folder.c_str(), L"qrg", 0, name) == 0) {
    // The Windows call does not set errno, which the caller reads.
    errno = EACCES;
    return nullptr;
  }
  // "D": deleted when closed, since Windows lets no open file lose its name.
  return _wfopen(name, L"w+bD");
#else
  std::string pattern = (folder / "quillrot-guess-XXXXXX").string();
  const int file = mkstemp(pattern.data());
  if (file < 0) {
    return nullptr;
  }
  // The open descriptor keeps the file usable without its name, and the system frees it at close,
  // even after a crash.
  unlink(pattern.c_str());
  std::FILE* const opened = fdopen(file, "w+b");
  if (opened == nullptr) {
    close(file);
  }
  return opened;
#endif
}

}  // namespace

std::FILE* SpoolStandardInput(bool& readFailed) {
  readFailed = false;
  std::FILE* const spool = OpenUnnamedFile();
  if (spool == nullptr) {
    return nullptr;
  }
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kSpoolBlock);
  for (;;) {
    const std::size_t got = std::fread(block.get(), 1, kSpoolBlock, stdin);
    if (std::ferror(stdin) != 0) {
      readFailed = true;
      std::fclose(spool);
      return nullptr;
    }
    if (std::fwrite(block.get(), 1, got, spool) != got) {
      std::fclose(spool);
      return nullptr;
    }
    // With errors ruled out above, a short block means the end. Input of exactly one block takes a
    // second round that writes 0 bytes.
    if (got < kSpoolBlock) {
      break;
    }
  }
  // Flushing brings out write errors still buffered, such as a full disk.
  if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) {
    std::fclose(spool);
    return nullptr;
  }
  return spool;
}

// A negative shift wraps: -3 becomes 253, and adding 253 modulo 256 subtracts 3.
DecodedOutput::DecodedOutput(int shift) : shift_(static_cast<unsigned char>(shift)) {
#ifdef _WIN32
  terminal_ = _isatty(_fileno(stdout)) != 0;
  _setmode(_fileno(stdout), _O_BINARY);
#else
  terminal_ = isatty(STDOUT_FILENO) != 0;
#endif
}

bool DecodedOutput::Write(std::string& block) {
  // Plain pointers and a fixed count let the compiler shift many bytes at a time.
  const std::size_t count = block.size();
  auto* const bytes = reinterpret_cast<unsigned char*>(block.data());
  const unsigned char shift = shift_;
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(bytes[i] + shift);
  }
  if (!terminal_) {
    return std::fwrite(block.data(), 1, count, stdout) == count;
  }
  held_ += block;
  shown_.clear();
  const std::size_t kept = AppendForTerminal(shown_, held_, false);
  // With 10 bytes held and 2 kept, the first 8 go and the last 2 lead the next block.
  held_.erase(0, held_.size() - kept);
  return std::fwrite(shown_.data(), 1, shown_.size(), stdout) == shown_.size();
}

bool DecodedOutput::Finish() {
  bool written = true;
  if (terminal_ && !held_.empty()) {
    shown_.clear();
    AppendForTerminal(shown_, held_, true);
    written = std::fwrite(shown_.data(), 1, shown_.size(), stdout) == shown_.size();
  }
  // The flush comes first so that it runs even when the write failed.
  return std::fflush(stdout) == 0 && written;
}
