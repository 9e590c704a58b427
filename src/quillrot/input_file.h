// The input file: its size on disk, as measured and as the report shows it, and its
// text loaded whole into memory.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/text_rules.h"
#include "core/text_store.h"
#include "quillrot/input_text.h"

// The size of the named file in bytes, every byte counted, line ends included.
// Returns 0 for a file that cannot be measured: one that does not exist, or one that is
// not a regular file (a folder, a device, a pipe).
std::int64_t GetSize(const std::string& name);

// `bytes` as the report shows a size: whole up to six digits, beyond that with six
// significant digits and an exponent of at least three digits (1.04858e+006).
std::string FormatSize(std::int64_t bytes);

struct LoadedText {
  enum class Status { kLoaded, kCannotRead };

  Status status = Status::kLoaded;
  // Every line of the file in order, each without its line terminator, nothing between
  // them. Any other byte, a NUL or a lone CR included, is kept.
  TextStore content;
  // The number of line ends plus one: the part after the last line end counts as a
  // line even when it is empty.
  std::int64_t lines = 0;
  // With kCannotRead, the error of the read that failed.
  std::error_code error;
};

// Reads `in` to its end. An LF ends a line; a CR right before an LF belongs to the
// line end; with `rules.endsAtCtrlZ` the text ends at the first 0x1A byte. `sizeHint`,
// the expected number of bytes, lets the store be reserved once; the text may be
// longer or shorter. A failing read gives kCannotRead. Throws std::bad_alloc when the
// text does not fit in memory.
LoadedText LoadText(std::istream& in, std::int64_t sizeHint, TextRules rules);

// Hands `sink` `text` with every byte raised by `shift` modulo 256, a mebibyte at a
// time. Stops at the first block the sink refuses, with kRefused.
InputText::Reading ShiftHeldText(std::string_view text, ByteShift shift, const ByteSink& sink);

// A text held in memory, read once from a stream: a pipe, a device, or a file that
// cannot be read where it lies.
class MemoryText final : public InputText {
 public:
  // The text of `stream`, opened in binary from a file of `size` bytes, to be read
  // under `rules`. Read closes the stream, which leaves the file free to be the output.
  MemoryText(std::unique_ptr<std::istream> stream, std::int64_t size, TextRules rules)
      : stream_(std::move(stream)), size_(size), rules_(rules) {}

  TextRead Read() override;
  std::int64_t size() const override { return size_; }
  std::int64_t lines() const override;
  std::int64_t chars() const override;
  std::optional<std::string_view> held() const override { return text_.content.view(); }
  Reading Hold() override { return Reading::kDone; }
  Reading ShiftInto(ByteShift shift, const ByteSink& sink) const override;
  bool Unchanged() const override { return true; }
  bool IsNamedBy(const std::string& /*name*/) const override { return false; }

 private:
  std::unique_ptr<std::istream> stream_;
  std::int64_t size_;
  TextRules rules_;
  LoadedText text_;
};
