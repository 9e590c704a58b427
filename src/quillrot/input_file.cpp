#include "quillrot/input_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/line_ends.h"
#include "core/text_reader.h"
#include "platform/text_files.h"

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

LoadedText LoadText(std::istream& in, std::int64_t sizeHint, TextRules rules) {
  LoadedText text;
  const auto expected = static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0));
  text.content.MakeRoom(LineEndRemover::Room(expected));
  StreamSource source(in);
  LoadingTaker taker(text.content);
  const TextRead read = ReadText(source, rules, taker);
  if (read.status == TextRead::Status::kCannotRead) {
    text.status = LoadedText::Status::kCannotRead;
    text.error = read.error;
    return text;
  }
  text.lines = read.counts.lineEnds + 1;
  return text;
}

InputText::Reading ShiftHeldText(std::string_view text, ByteShift shift, const ByteSink& sink) {
  constexpr std::size_t kBlock = ShiftingTaker::kBlock;
  const std::unique_ptr<char[]> block(new char[std::min(kBlock, text.size())]);
  for (std::size_t start = 0; start < text.size(); start += kBlock) {
    const std::size_t count = std::min(kBlock, text.size() - start);
    ShiftBytes(text.substr(start, count), shift, block.get());
    if (!sink(std::string_view(block.get(), count))) {
      return InputText::Reading::kRefused;
    }
  }
  return InputText::Reading::kDone;
}

TextRead MemoryText::Read() {
  text_ = LoadText(*stream_, size_, rules_);
  stream_.reset();
  const TextCounts counts{.lineEnds = text_.lines - 1,
                          .chars = static_cast<std::int64_t>(text_.content.size())};
  if (text_.status == LoadedText::Status::kCannotRead) {
    return {TextRead::Status::kCannotRead, counts, text_.error};
  }
  return {TextRead::Status::kRead, counts};
}

std::int64_t MemoryText::lines() const { return text_.lines; }

std::int64_t MemoryText::chars() const { return static_cast<std::int64_t>(text_.content.size()); }

InputText::Reading MemoryText::ShiftInto(ByteShift shift, const ByteSink& sink) const {
  return ShiftHeldText(text_.content.view(), shift, sink);
}

std::unique_ptr<InputText> OpenTextInMemory(const std::string& name, TextRules rules) {
  // A name holding a NUL byte is not opened: the system would see only the part before
  // it, which names another file. Binary, because the loader itself folds line ends the
  // way `rules` say, and the same way on every platform.
  if (name.find('\0') != std::string::npos) {
    return nullptr;
  }
  // Opened as every input name is, so that it follows no link the output would not.
  std::unique_ptr<std::istream> stream = OpenStreamForReading(name);
  if (!stream) {
    return nullptr;
  }
  return std::make_unique<MemoryText>(std::move(stream), GetSize(name), rules);
}
