// Reading a text from its source to its end, a block at a time, through one
// LineEndRemover: the one loop by which both programs read their input, so that
// quillrot-guess reads a file exactly as quillrot loads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string_view>

#include "core/text_rules.h"

// How much of a text is read at a time, by every reader of a text: 64 KiB, so that the
// block the system copies into is still in the processor's nearest cache when its
// lines are copied out of it. Blocks of a mebibyte, which outgrow that cache, made the
// system's copy a third slower.
inline constexpr std::size_t kTextBlock = std::size_t{1} << 16;

// Where the bytes of a text come from. Every source tells a failed read from its end.
class ByteSource {
 public:
  enum class Status {
    kMore,    // the source may have more bytes
    kEnded,   // the source has no more bytes
    kFailed,  // the system could not read
  };

  struct Read {
    std::size_t bytes;
    Status status;
  };

  virtual ~ByteSource() = default;

  // Reads up to `size` bytes into `into` and says how many it read and whether the
  // source has more. With kFailed, what was read is of no use.
  virtual Read ReadInto(char* into, std::size_t size) = 0;
};

// A stream, whose bad() tells a failed read from its end.
class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  Read ReadInto(char* into, std::size_t size) override;

 private:
  std::istream& in_;
};

// A C stream, whose error flag tells a failed read from its end, also on standard
// input, where a stream of C++ does not. A failed read leaves errno as the system set it.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  Read ReadInto(char* into, std::size_t size) override;

 private:
  std::FILE* file_;
};

// What is done with the text as it is read.
class TextTaker {
 public:
  virtual ~TextTaker() = default;

  // Where the reader is to write up to `bytes` bytes of the text next.
  virtual char* RoomFor(std::size_t bytes) = 0;

  // The reader wrote `kept` at the room given last: the next part of the text, without
  // its line ends. `raw` is the block it came from as it was read, line ends and all,
  // cut where the text ends; it is empty for a CR held back past the last block.
  virtual void Take(std::string_view kept, std::string_view raw) = 0;

  // True once the taker needs no more of the text: the reading then stops there.
  virtual bool Satisfied() const { return false; }
};

struct TextRead {
  enum class Status { kRead, kCannotRead };

  Status status;
  // The LFs met in the text, up to its end or to the read that failed.
  std::int64_t lineEnds;
};

// Reads `source` until it ends, under `rules` the text ends at a Ctrl-Z, or `taker` is
// satisfied, and hands every block of the text on to `taker`. Gives kCannotRead when a read fails:
// the bytes of that read, and any CR held back for the next block, are not handed on.
TextRead ReadText(ByteSource& source, TextRules rules, TextTaker& taker);
