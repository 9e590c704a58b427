// Line ends taken out of a text that arrives a block at a time. Every reader of a text
// goes through here, so that each keeps the same bytes: an LF ends a line, a CR right
// before an LF belongs to that line end (even when the two arrive in different blocks),
// any other byte is text, and under Windows' rules the text ends at its first 0x1A
// (Ctrl-Z) byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/byte_shift.h"
#include "core/kernels/kernels.h"
#include "core/text_rules.h"

// The part of `block` that is text under `rules`: all of it, or under Windows' rules
// what comes before its first Ctrl-Z, after which nothing more is text.
std::string_view TextBeforeEnd(std::string_view block, TextRules rules);

class LineEndRemover {
 public:
  // The remover runs the kernel chosen at the time it is made. Every byte it writes is
  // raised by `shift` modulo 256, a CR held back between blocks too; which bytes are
  // line ends is decided on the bytes as they come in.
  explicit LineEndRemover(TextRules rules, ByteShift shift = 0);

  // The room `Remove` needs after `out` for a block of `blockSize` bytes: the block, a
  // CR held back from the block before, and the slack that the kernel may write past
  // the kept bytes (never read back as text).
  static constexpr std::size_t Room(std::size_t blockSize) { return blockSize + 1 + kKernelSlack; }

  // Writes the text bytes of `block` to `out`, which has Room(block.size()) bytes, and
  // returns how many it wrote. A CR that ends the block is held back until the next
  // byte shows whether it belongs to a line end. Once the text has ended at a Ctrl-Z,
  // every later block is ignored and 0 is returned.
  std::size_t Remove(std::string_view block, char* out);

  // Takes `block` as Remove does, and returns how many bytes Remove would have written,
  // writing none. A remover that only counts gives the counts of one that writes.
  std::size_t Count(std::string_view block);

  // After the last block: writes a CR still held back to `out` (which has room for one
  // byte) and returns the number of bytes written, 0 or 1.
  std::size_t Finish(char* out);

  // After the last block counted: the bytes Finish would write, 0 or 1.
  std::size_t FinishCount();

  // The LFs met so far, in the text before any Ctrl-Z.
  std::int64_t lineEnds() const { return lineEnds_; }

  // True once the text has ended at a Ctrl-Z: the rest of the input is not text.
  bool ended() const { return ended_; }

 private:
  // Takes the part of `block` that is text, sets aside a CR that ends it, and gives the
  // run the kernel is to handle. `crBefore` says whether a CR held back from the block
  // before turned out to be text.
  std::string_view NextRun(std::string_view block, bool& crBefore);

  TextRules rules_;
  ByteShift shift_;
  const Kernel* kernel_;
  std::int64_t lineEnds_ = 0;
  bool heldCr_ = false;
  bool ended_ = false;
  // Whether the block before had long lines, which a search for each line's end and a
  // copy of the line handle faster than the kernel.
  bool longLines_ = false;
};
