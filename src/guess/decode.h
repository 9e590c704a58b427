// What --decode writes: the text under the chosen shift, to standard output.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/byte_shift.h"
#include "platform/open_files.h"

// Why a spool could not be made.
struct SpoolFailure {
  bool readFailed = false;  // a read of the input failed, not the spool
  // Of the read or the call on the spool that failed; empty when the system gave no
  // reason.
  std::error_code error;
};

// Copies the rest of `in`, which cannot be read a second time (standard input, a
// pipe), into a temporary file in `folder` that has no name, so that it can be.
// Returns the file, read from its start, or none with `failure` saying why.
Stream Spool(std::FILE* in, const std::filesystem::path& folder, SpoolFailure& failure);

// Writes a text to standard output a block at a time, each byte raised by a shift. To a
// terminal, control bytes other than tab and LF, and bytes outside valid UTF-8, are
// shown escaped as the preview shows them, so that the text cannot drive it; to
// anything else, the bytes go as they are.
class DecodedOutput {
 public:
  explicit DecodedOutput(ByteShift shift);

  // Shifts `block` in place and writes it. Returns false when the write fails.
  bool Write(std::string& block);

  // Writes what was held back and flushes. Returns false when a write failed.
  bool Finish();

  // The errno of the first write that failed, 0 while none did, or when the system
  // gave no reason.
  int error() const { return error_; }

 private:
  // Writes `bytes` to standard output; false, with error_ kept, when that fails.
  bool Put(std::string_view bytes);
  // Keeps errno as error_, unless an earlier write failed.
  void Failed();

  ByteShift shift_;
  int error_ = 0;
  bool failed_ = false;
  bool terminal_;
  std::string held_;  // the start of a character cut by the end of a block
  std::string shown_;
};
