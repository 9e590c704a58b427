#include "quillrot/answers.h"

#include <charconv>
#include <iomanip>
#include <locale>
#include <memory>
#include <string_view>
#include <system_error>

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool IsBlank(int next, const std::istream& in) {
  return next != kEnd && std::isspace(static_cast<char>(next), in.getloc());
}

// Reads past the blanks and line ends before the next answer. False when there are more
// than kLongestAnswer of them, the rest left unread.
bool SkipBlanks(std::istream& in) {
  for (std::size_t skipped = 0; IsBlank(in.peek(), in); ++skipped) {
    if (skipped == kLongestAnswer) {
      return false;
    }
    in.get();
  }
  return true;
}

// Reads up to and past the LF that ends the current line. False when the answer,
// of which `length` bytes are read already, runs past kLongestAnswer bytes first.
bool DropRestOfLine(std::istream& in, std::size_t length) {
  for (;;) {
    const int next = in.get();
    if (next == kEnd || next == '\n') {
      return true;
    }
    if (++length > kLongestAnswer) {
      return false;
    }
  }
}

bool IsDigit(int next) { return next >= '0' && next <= '9'; }

}  // namespace

Answer<std::string> ReadLineAnswer(std::istream& in) {
  // Room for the longest answer, a CR after it, and the NUL that getline adds: a line
  // that fills the room and goes on is too long, whatever follows. Not zeroed: getline
  // writes all that is read from it, and zeroing the mebibyte took a run on a small
  // file a fifth of its time in page faults.
  constexpr std::size_t kRoom = kLongestAnswer + 2;
  const std::unique_ptr<char[]> room = std::make_unique_for_overwrite<char[]>(kRoom);
  in.getline(room.get(), static_cast<std::streamsize>(kRoom));
  if (in.fail() && !in.eof()) {
    return {Answered::kTooLong};
  }
  // gcount() counts the LF, which is read but not stored.
  const auto read = static_cast<std::size_t>(in.gcount());
  std::string line(room.get(), in.eof() ? read : read - 1);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (line.size() > kLongestAnswer) {
    return {Answered::kTooLong};
  }
  return {Answered::kYes, std::move(line)};
}

Answer<std::int32_t> ReadNumberAnswer(std::istream& in) {
  if (!SkipBlanks(in)) {
    return {Answered::kTooLong};
  }
  if (in.peek() == kEnd) {
    return {Answered::kNothing};
  }
  std::string number;
  if (in.peek() == '+' || in.peek() == '-') {
    number += static_cast<char>(in.get());
  }
  while (IsDigit(in.peek())) {
    if (number.size() == kLongestAnswer) {
      return {Answered::kTooLong};
    }
    number += static_cast<char>(in.get());
  }
  // from_chars takes a minus sign but not a plus sign.
  const std::string_view digits =
      number.starts_with('+') ? std::string_view(number).substr(1) : std::string_view(number);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc() && end == digits.data() + digits.size()) {
    return {Answered::kYes, value};
  }
  return DropRestOfLine(in, number.size()) ? Answer<std::int32_t>{Answered::kNotANumber}
                                           : Answer<std::int32_t>{Answered::kTooLong};
}

Answer<std::string> ReadWordAnswer(std::istream& in) {
  if (!SkipBlanks(in)) {
    return {Answered::kTooLong};
  }
  if (in.peek() == kEnd) {
    return {Answered::kNothing};
  }
  // One byte more than an answer may have tells a word that is too long.
  std::string word;
  in >> std::setw(static_cast<int>(kLongestAnswer + 1)) >> word;
  if (word.size() > kLongestAnswer) {
    return {Answered::kTooLong};
  }
  return {Answered::kYes, std::move(word)};
}
