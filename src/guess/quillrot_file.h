// The files quillrot writes: a banner, then one section for a single shift or 257 for
// a sweep (shifts -128 to 128, in order), each a header that names its shift and the
// loaded text shifted by it. The Windows build writes every LF, in the banner, the
// headers and the shifted bytes alike, as CR LF. The guess reads such a file by its
// sections, since the banner and the headers are not shifted and would only blur it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_shift.h"
#include "core/text_reader.h"

// Enough of a file's start to hold the banner and the first header, whatever its shift.
constexpr std::size_t kFileStartBytes = 128;

struct FirstHeader {
  bool crLf;  // written by the Windows build
  // As the header writes it, any 32-bit number: only ever shown, never reckoned with.
  TypedShift written;
  // What it did to each byte of the text, the one form of it that is reckoned with:
  // no sum or difference of it can overflow.
  ByteShift shift;
  bool mayBeSweep;     // it is -128, the first section of a sweep
  std::size_t textAt;  // where the first section's text begins
};

// The first header of a file that quillrot wrote, read from `start`: the file's first
// kFileStartBytes bytes, or all of it when it is shorter. Nothing when `start` does not
// hold the banner and one complete header after it.
std::optional<FirstHeader> ReadFirstHeader(std::string_view start);

// The text of the first section of such a file, from the bytes that follow its first
// header, a block at a time: with each CR LF folded back into the LF it stands for when
// the Windows build wrote the file. A first section of shift -128 may begin a sweep,
// which is told by the second header, "Shift: -127", standing right where the first
// section ends and followed by that section's text raised by one; a sweep cut short is
// still one. The text stops there; the memory used stays within a few blocks.
class FirstSection {
 public:
  FirstSection(bool crLf, bool mayBeSweep);

  // Appends to `out` the bytes of `block` that are known to belong to the first
  // section's text; some may be held back until later blocks show where it ends.
  void Add(std::string_view block, std::string& out);

  // After the last block: appends what was held back and belongs to the text.
  void Finish(std::string& out);

  // True once the second header of a sweep was found: no later byte belongs to the text.
  bool ended() const { return ended_; }

  // True when the file is a sweep; known once ended() or after Finish.
  bool sweep() const { return ended_; }

 private:
  void Fold(std::string_view block, std::string& into);
  // Moves from pending_ to `out` what can no longer be part of the second header or of
  // the start of the second section; with `last`, settles everything.
  void Settle(std::string& out, bool last);
  void Release(std::size_t bytes, std::string& out);
  // Whether the second header at the start of pending_ begins the second section of a
  // sweep, or is part of the text; kNotYet until enough bytes have come, unless `last`.
  enum class Verdict { kSweep, kText, kNotYet };
  Verdict SweepAfterSecondHeader(bool last) const;

  bool crLf_;
  bool mayBeSweep_;
  bool heldCr_ = false;
  bool ended_ = false;
  std::string folded_;
  std::string pending_;  // text not yet handed on: it may turn out to be the second header
  std::string start_;    // the first bytes of the text, to compare the second section with
  std::size_t released_ = 0;
};

// The first section's text of a file quillrot wrote, as a source of the reading loop:
// the bytes of `rest`, the file from right after its first header, read through a
// FirstSection, and each byte raised by `shift`. It ends where the section does, at the
// second header of a sweep or at the end of `rest`, and reads no more of `rest` after
// that. A failed read of `rest` is its own failed read, with the same error.
class SectionSource final : public ByteSource {
 public:
  SectionSource(ByteSource& rest, const FirstHeader& header, ByteShift shift);

  Read ReadInto(char* into, std::size_t size) override;

  // True when the file is a sweep; known once the source has ended.
  bool sweep() const { return section_.sweep(); }

 private:
  ByteSource& rest_;
  FirstSection section_;
  ByteShift shift_;
  std::unique_ptr<char[]> block_;
  std::string ready_;  // the section's text not yet handed on, from at_
  std::size_t at_ = 0;
  bool restEnded_ = false;
  bool finished_ = false;  // the section's last byte is in ready_
};

// The name of a section's shift as quillrot's sweep labels it (from -128 to 127; the
// section 128 holds the same bytes as -128, which comes first) when the section read
// first is -128 and `shift` turns it into the one meant.
int SweepLabel(int shift);

// The shift to give quillrot to turn a text back into the one `shift` (any whole number)
// makes of it, from -127 to 128, or 256 for no change: quillrot takes 0 for a sweep.
int ShiftToGive(int shift);
