// How the dialogue reads its answers from a stream: a whole line, a whole number, or a
// word. No file name and no number is as long as kLongestAnswer bytes, so an answer
// that runs past it, as an endless input such as /dev/zero gives, is not read on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

// The longest answer taken, 1 MiB; also the most blanks and blank lines taken before
// an answer.
constexpr std::size_t kLongestAnswer = std::size_t{1} << 20;

// How reading an answer ended.
enum class Answered {
  kYes,         // the answer was read whole
  kNotANumber,  // the answer does not begin with a whole number in range
  kNothing,     // the input ended before the answer began
  kTooLong,     // the answer, or the blanks before it, ran past kLongestAnswer bytes
};

template <typename Value>
struct Answer {
  Answered how = Answered::kNothing;
  Value value{};
};

// The rest of the current line of `in`, without its line end: an LF, and a CR before
// it or at the end of the input. kYes also when `in` ends first, with what there was,
// nothing at its end. kTooLong once the line holds more than kLongestAnswer bytes; the
// rest of it is left unread.
Answer<std::string> ReadLineAnswer(std::istream& in);

// After any blanks and blank lines, a whole number as a stream reads one: an optional
// sign and decimal digits, up to the first character that cannot go on with it, which
// is left in `in` ("12abc" gives 12 and leaves "abc"). kNotANumber, with the rest of
// the answer's line read and dropped, when there are no digits or the number is
// outside the signed 32-bit range.
Answer<std::int32_t> ReadNumberAnswer(std::istream& in);

// After any blanks and blank lines, one word: up to the next whitespace character,
// which is left in `in`, or the end of `in`.
Answer<std::string> ReadWordAnswer(std::istream& in);
