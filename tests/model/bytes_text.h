// A text of any bytes held in memory, for the tests of what is written of a text: a
// loaded text holds no LF, but the writer treats every byte alike, and an LF it writes
// is what CR LF rules act on.
#pragma once

#include <string>
#include <utility>

#include "quillrot/input_file.h"
#include "quillrot/input_text.h"

class BytesText final : public InputText {
 public:
  explicit BytesText(std::string bytes) : bytes_(std::move(bytes)) {}

  TextRead Read() override { return {TextRead::Status::kRead, {.lineEnds = 0, .chars = chars()}}; }
  std::int64_t size() const override { return chars(); }
  std::int64_t lines() const override { return 1; }
  std::int64_t chars() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::optional<std::string_view> held() const override { return bytes_; }
  Reading Hold() override { return Reading::kDone; }
  Reading ShiftInto(ByteShift shift, const ByteSink& sink) const override {
    return ShiftHeldText(bytes_, shift, sink);
  }
  bool Unchanged() const override { return true; }
  bool IsNamedBy(const std::string& /*name*/) const override { return false; }

 private:
  std::string bytes_;
};
