/*
 * Copies a stream into a rewound temporary file, and writes shifted text to standard output. On a
 * terminal, Write leaves unfinished bytes in held_ for the next block to complete, so blocks must
 * come in text order and Finish must follow the last. errno is cleared before the calls whose
 * failure is reported, so that an older error is not taken for the reason.
 */
#include "guess/decode.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "core/byte_shift.h"
#include "guess/preview.h"
#include "platform/console.h"
#include "platform/temporary_files.h"
#include "platform/text_files.h"

namespace {

constexpr std::size_t kSpoolBlock = std::size_t{1} << 20;

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

Stream Spool(std::FILE* in, const std::filesystem::path& folder, SpoolFailure& failure) {
  failure = {};
  errno = 0;
  Stream spool = OpenUnnamedFile(folder);
  if (!spool) {
    failure.error = LastError();
    return Stream();
  }
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kSpoolBlock);
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(block.get(), 1, kSpoolBlock, in);
    if (std::ferror(in) != 0) {
      failure.readFailed = true;
      failure.error = LastError();
      return Stream();
    }
    errno = 0;
    if (std::fwrite(block.get(), 1, got, spool.get()) != got) {
      failure.error = LastError();
      return Stream();
    }
    // With no read error, a short block means the end; input of exactly one block takes a second
    // read, of 0 bytes.
    if (got < kSpoolBlock) {
      break;
    }
  }
  // Buffered bytes may fail to be written only here, after every fwrite has succeeded.
  errno = 0;
  if (std::fflush(spool.get()) != 0 || std::fseek(spool.get(), 0, SEEK_SET) != 0) {
    failure.error = LastError();
    return Stream();
  }
  return spool;
}

DecodedOutput::DecodedOutput(ByteShift shift)
    : shift_(shift), terminal_(StandardOutputIsTerminal()) {
  WriteStandardOutputAsBytes();
}

bool DecodedOutput::Write(std::string& block) {
  ShiftBytes(block, shift_, block.data());
  if (!terminal_) {
    return Put(block);
  }
  held_ += block;
  shown_.clear();
  const std::size_t kept = AppendForTerminal(shown_, held_, false);
  // Keeps only the last `kept` bytes: of 10 held with 2 kept, the first 8 go.
  held_.erase(0, held_.size() - kept);
  return Put(shown_);
}

bool DecodedOutput::Finish() {
  bool written = true;
  if (terminal_ && !held_.empty()) {
    shown_.clear();
    AppendForTerminal(shown_, held_, true);
    written = Put(shown_);
  }
  errno = 0;
  if (std::fflush(stdout) != 0) {
    Failed();
    return false;
  }
  return written;
}

bool DecodedOutput::Put(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    Failed();
    return false;
  }
  return true;
}

void DecodedOutput::Failed() {
  // A flag, not error_, marks the first failure, since its errno may be 0.
  if (!failed_) {
    failed_ = true;
    error_ = errno;
  }
}
