#include "guess/decode.h"

#include <cerrno>
#include <memory>

#include "guess/preview.h"
#include "platform/console.h"
#include "platform/temporary_files.h"
#include "platform/text_files.h"

namespace {

constexpr std::size_t kSpoolBlock = std::size_t{1} << 20;

}  // namespace

// A spool given up on is closed with errno as the failure left it.
Stream Spool(std::FILE* in, const std::filesystem::path& folder, bool& readFailed) {
  readFailed = false;
  Stream spool = OpenUnnamedFile(folder);
  if (!spool) {
    return nullptr;
  }
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kSpoolBlock);
  for (;;) {
    const std::size_t got = std::fread(block.get(), 1, kSpoolBlock, in);
    if (std::ferror(in) != 0) {
      readFailed = true;
      return nullptr;
    }
    if (std::fwrite(block.get(), 1, got, spool.get()) != got) {
      return nullptr;
    }
    if (got < kSpoolBlock) {
      break;
    }
  }
  if (std::fflush(spool.get()) != 0 || std::fseek(spool.get(), 0, SEEK_SET) != 0) {
    return nullptr;
  }
  return spool;
}

DecodedOutput::DecodedOutput(int shift)
    : shift_(static_cast<unsigned char>(shift)), terminal_(StandardOutputIsTerminal()) {
  WriteStandardOutputAsBytes();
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
    return Put(block);
  }
  held_ += block;
  shown_.clear();
  const std::size_t kept = AppendForTerminal(shown_, held_, false);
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
  if (!failed_) {
    failed_ = true;
    error_ = errno;
  }
}
