// Reading a text from its source to its end, a block at a time, through one
// LineEndRemover: the one loop by which both programs read their input, so that
// quillrot-guess reads a file exactly as quillrot loads it. Where the bytes come from is
// a source; what is done with the text is a taker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/byte_shift.h"
#include "core/text_rules.h"
#include "core/text_store.h"

// How much of a text is read at a time, by every reader of a text: 64 KiB, so that the
// block the system copies into is still in the processor's nearest cache when its
// lines are copied out of it. Blocks of a mebibyte, which outgrow that cache, made the
// system's copy a third slower.
inline constexpr std::size_t kTextBlock = std::size_t{1} << 16;

// Takes bytes in order; returns false when it cannot keep them.
using ByteSink = std::function<bool(std::string_view)>;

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
    // With kFailed, why the system could not read.
    std::error_code error = {};
  };

  virtual ~ByteSource() = default;

  // Reads up to `size` bytes into `into` and says how many it read and whether the
  // source has more. With kFailed, what was read is of no use.
  virtual Read ReadInto(char* into, std::size_t size) = 0;
};

// A stream, whose bad() tells a failed read from its end. It is read once, as it
// comes: a pipe or standard input cannot be read again. A stream says nothing of why a
// read failed; its error is std::io_errc::stream.
class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  Read ReadInto(char* into, std::size_t size) override;

 private:
  std::istream& in_;
};

// A C stream, whose error flag tells a failed read from its end, also on standard
// input, where a stream of C++ does not. A failed read leaves errno as the system set
// it, and gives it as its error.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  Read ReadInto(char* into, std::size_t size) override;

 private:
  std::FILE* file_;
};

// Bytes already in memory, given as a file would give them.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  Read ReadInto(char* into, std::size_t size) override;

  // Gives the bytes again from the first.
  void Restart() { at_ = 0; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A file opened by OpenWhereItLies, read at offsets from its start, so that it can be
// read again from its start while it stays open, and nothing else moves it.
class FileAtOffsets final : public ByteSource {
 public:
  explicit FileAtOffsets(int file) : file_(file) {}
  Read ReadInto(char* into, std::size_t size) override;

  // Reads the file again from its start.
  void Restart() { offset_ = 0; }

 private:
  int file_;
  std::int64_t offset_ = 0;
};

// What is done with the text as it is read.
class TextTaker {
 public:
  virtual ~TextTaker() = default;

  // Where the reader is to write up to `bytes` bytes of the text next; nullptr for a
  // taker that only counts, which the reader then hands an empty `kept`, writing none.
  virtual char* RoomFor(std::size_t bytes) = 0;

  // The reader wrote `kept` at the room given last: the next part of the text, without
  // its line ends. `raw` is the block it came from as it was read, line ends and all,
  // cut where the text ends; it is empty for a CR held back past the last block.
  virtual void Take(std::string_view kept, std::string_view raw) = 0;

  // True once the taker needs no more of the text: the reading then stops there.
  virtual bool Satisfied() const { return false; }
};

// Only counts: what the text holds is what ReadText says of it.
class CountingTaker final : public TextTaker {
 public:
  char* RoomFor(std::size_t /*bytes*/) override { return nullptr; }
  void Take(std::string_view /*kept*/, std::string_view /*raw*/) override {}
};

// Hands the text on to a sink a mebibyte at a time, as it comes, and the rest when it
// is told to Flush: the text as the reader writes it, raised by the reading's shift.
// Once the sink refuses a block it is satisfied, and hands on nothing more.
class ShiftingTaker final : public TextTaker {
 public:
  // As much as is handed on at a time, save the last block: large enough that each
  // write costs little next to the bytes it carries, small enough to stay in the
  // processor's cache.
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  explicit ShiftingTaker(const ByteSink& sink) : sink_(sink) {}

  char* RoomFor(std::size_t bytes) override;
  void Take(std::string_view kept, std::string_view raw) override;
  bool Satisfied() const override { return refused_; }

  // Hands on what is left. False when the sink refuses it or refused a block before.
  bool Flush();

  // True once the sink refused a block.
  bool refused() const { return refused_; }

 private:
  const ByteSink& sink_;
  std::unique_ptr<char[]> block_;
  std::size_t room_ = 0;
  std::size_t used_ = 0;
  bool refused_ = false;
};

// Keeps the text in a store, written there by the reader itself.
class LoadingTaker final : public TextTaker {
 public:
  explicit LoadingTaker(TextStore& store) : store_(store) {}

  // Throws std::bad_alloc when the store cannot grow to `bytes` more.
  char* RoomFor(std::size_t bytes) override;
  void Take(std::string_view kept, std::string_view raw) override;

 private:
  TextStore& store_;
};

// What a reading of a text met: its LFs, and the characters it kept.
struct TextCounts {
  std::int64_t lineEnds = 0;
  std::int64_t chars = 0;
  bool operator==(const TextCounts&) const = default;
};

// How a text is read.
struct TextReading {
  TextRules rules;
  // What each byte kept is raised by.
  ByteShift shift = 0;
  // A reading of a text expected to hold these counts: it stops as soon as the text
  // holds more, before handing on the block that showed it.
  std::optional<TextCounts> atMost = std::nullopt;
};

struct TextRead {
  enum class Status { kRead, kCannotRead };

  Status status;
  // Up to the text's end, to the read that failed, or to where the reading stopped.
  TextCounts counts;
  // With kCannotRead, the error of the read that failed.
  std::error_code error = {};
};

// Reads `source` until it ends, the text ends at a Ctrl-Z under the rules, the counts
// pass the most expected, or `taker` is satisfied, and hands every block of the text
// on to `taker`. Gives kCannotRead when a read fails: the bytes of that read, and any
// CR held back for the next block, are not handed on.
TextRead ReadText(ByteSource& source, const TextReading& reading, TextTaker& taker);

// The same, with nothing shifted and nothing expected.
inline TextRead ReadText(ByteSource& source, TextRules rules, TextTaker& taker) {
  return ReadText(source, TextReading{.rules = rules}, taker);
}
