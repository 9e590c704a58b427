// Line ends taken out of a text that arrives a block at a time. Loading a file into
// memory and reading it as a stream both go through here, so that every reader of a
// text keeps the same bytes: an LF ends a line, a CR right before an LF belongs to that
// line end (even when the two arrive in different blocks), any other byte is text, and
// under Windows' rules the text ends at its first 0x1A (Ctrl-Z) byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text_rules.h"

// The inner loops that find and drop the line ends. Every one keeps exactly the same
// bytes; they differ in speed and in the processors that can run them.
enum class LineEndKernel {
  kPortable,  // plain C++, for every processor
  kSsse3,     // 16 bytes at a time, on x86 processors with SSSE3
  kAvx2,      // 32 bytes at a time, on x86 processors with AVX2
};

// True when this processor can run `kernel`; always true for kPortable.
bool ProcessorRuns(LineEndKernel kernel);

// Makes every LineEndRemover constructed from now on use `kernel`. Returns false, and
// changes nothing, when this processor cannot run it. The tool never calls this: it
// uses the fastest kernel the processor runs. Tests and fuzzers call it to hold each
// kernel to the same cases.
bool UseLineEndKernel(LineEndKernel kernel);

// What a run of text gave: the bytes kept, and the LFs met in it.
struct Removed {
  std::size_t kept;
  std::int64_t lineEnds;
};

// How a kernel is called; line_end_kernels.h says what each one promises.
using KernelFunction = Removed (*)(std::string_view text, char* out);

// The part of `block` that is text under `rules`: all of it, or under Windows' rules
// what comes before its first Ctrl-Z, after which nothing more is text.
std::string_view TextBeforeEnd(std::string_view block, TextRules rules);

class LineEndRemover {
 public:
  explicit LineEndRemover(TextRules rules);

  // The room `Remove` needs after `out` for a block of `blockSize` bytes: the block, a
  // CR held back from the block before, and some slack that the copy may write past
  // the kept bytes (never read back as text).
  static constexpr std::size_t Room(std::size_t blockSize) { return blockSize + 1 + kSlack; }

  // Writes the text bytes of `block` to `out`, which has Room(block.size()) bytes, and
  // returns how many it wrote. A CR that ends the block is held back until the next
  // byte shows whether it belongs to a line end. Once the text has ended at a Ctrl-Z,
  // every later block is ignored and 0 is returned.
  std::size_t Remove(std::string_view block, char* out);

  // After the last block: writes a CR still held back to `out` (which has room for one
  // byte) and returns the number of bytes written, 0 or 1.
  std::size_t Finish(char* out);

  // The LFs met so far, in the text before any Ctrl-Z.
  std::int64_t lineEnds() const { return ends_; }

  // True once the text has ended at a Ctrl-Z: the rest of the input is not text.
  bool ended() const { return stopped_; }

 private:
  static constexpr std::size_t kSlack = 32;

  TextRules rules_;
  KernelFunction kernel_;
  std::int64_t ends_ = 0;
  bool heldCr_ = false;
  bool stopped_ = false;
  // Whether the block before had long lines, which a search for each line's end and a
  // copy of the line handle faster than the kernel.
  bool longLines_ = false;
};
