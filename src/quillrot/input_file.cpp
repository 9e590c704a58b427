/*
 * Measures files, prints sizes and loads a stream's text into one growing block of memory.
 * LoadText reserves the store from its hint, then ReadText asks StoreTaker for room, fills it
 * directly and reports what to keep, so the text needs no second copy.
 */
#include "quillrot/input_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/growth.h"
#include "core/line_ends.h"
#include "core/text_reader.h"
#include "platform/memory.h"

std::int64_t GetSize(const std::string& name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  // On an error file_size gives the largest unsigned value, which the cast would turn into -1.
  return error ? 0 : static_cast<std::int64_t>(size);
}

// The exponent has three digits because the tool has always printed it so on Windows,
// and the report should read the same on every platform.
std::string FormatSize(std::int64_t bytes) {
  std::array<char, 32> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(),
                                     static_cast<double>(bytes), std::chars_format::general, 6);
  std::string text(digits.data(), written.ptr);
  // 1048576 is first written as 1.04858e+06: two exponent digits, so one zero goes in after the
  // sign.
  const std::size_t exponent = text.find('e');
  if (exponent != std::string::npos) {
    const std::size_t firstDigit = exponent + 2;  // past the 'e' and its sign
    const std::size_t exponentDigits = text.size() - firstDigit;
    if (exponentDigits < 3) {
      text.insert(firstDigit, 3 - exponentDigits, '0');
    }
  }
  return text;
}

void TextStore::MakeRoom(std::size_t more) {
  const std::size_t capacity = GrownCapacity(room_, used_ + more);
  if (capacity == room_) {
    return;
  }
  // The old block stays until the copy is done, so a failed allocation leaves the store unchanged.
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
  PreferLargePages(larger.get(), capacity);
  std::copy_n(bytes_.get(), used_, larger.get());
  bytes_ = std::move(larger);
  room_ = capacity;
}

namespace {

// Keeps the text in the store, written there by the reader itself.
class StoreTaker final : public TextTaker {
 public:
  explicit StoreTaker(TextStore& store) : store_(store) {}

  char* RoomFor(std::size_t bytes) override {
    // This may move the block, so the address is taken only afterwards.
    store_.MakeRoom(bytes);
    return store_.data() + store_.size();
  }

  void Take(std::string_view kept, std::string_view /*raw*/) override {
    // The kept bytes already lie past the old end; only the size has to take them in.
    store_.resize(store_.size() + kept.size());
  }

 private:
  TextStore& store_;
};

}  // namespace

LoadedText LoadText(std::istream& in, std::int64_t sizeHint, TextRules rules) {
  LoadedText text;
  // A negative hint would become a huge unsigned size.
  const auto expected = static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0));
  text.content.MakeRoom(LineEndRemover::Room(expected));
  StreamSource source(in);
  StoreTaker taker(text.content);
  const TextRead read = ReadText(source, rules, taker);
  if (read.status == TextRead::Status::kCannotRead) {
    text.status = LoadedText::Status::kCannotRead;
    return text;
  }
  text.lines = read.lineEnds + 1;
  return text;
}
