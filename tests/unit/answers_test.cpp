// How the dialogue's answers are read: where each ends, what it leaves for the next
// question, and where an answer is too long to be taken.
#include "quillrot/answers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Selects which of the three answer readers a case runs, so that one test body can serve all of
// them. Read() turns the choice into a call, and the three instantiations below each keep to one
// reader.
enum class Reader { kLine, kNumber, kWord };

// One input and what must come of it. The defaults let a case stop early: without `rest` it claims
// that the reader used up the whole input, and a refused or missing answer needs no `value`, since
// that is compared only for kYes.
struct AnswerCase {
  // Also the generated test's name, so it has to be unique within its instantiation and made of
  // letters, digits and underscores. The same name may recur under another instantiation, as
  // UpToTheLineEnd does, because the prefix differs.
  const char* what;
  Reader reader;
  // A std::string rather than a C string, so that a case can hold a NUL byte by giving its length.
  std::string input;
  Answered how;
  std::string value = "";  // a number in decimal
  // What the next question reads; not looked at when the answer is too long.
  std::string rest = "";
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.what; }

// What `reader` made of `in`, the value as text.
std::pair<Answered, std::string> Read(Reader reader, std::istream& in) {
  switch (reader) {
    case Reader::kLine: {
      const Answer<std::string> line = ReadLineAnswer(in);
      return {line.how, line.value};
    }
    case Reader::kNumber: {
      const Answer<std::int32_t> number = ReadNumberAnswer(in);
      // Going through decimal text drops the spelling of the input: "+7" and "007" both compare as
      // "7".
      return {number.how, std::to_string(number.value)};
    }
    // A word is read after the switch, so that every path through the function returns a value.
    case Reader::kWord:
      break;
  }
  const Answer<std::string> word = ReadWordAnswer(in);
  return {word.how, word.value};
}

class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, EndsWhereTheAnswerEnds) {
  const AnswerCase& answer = GetParam();
  std::istringstream in(answer.input);

  const auto [how, value] = Read(answer.reader, in);

  // Fatal on a mismatch, because the outcome decides which of the checks below apply.
  ASSERT_EQ(how, answer.how);
  if (how == Answered::kYes) {
    EXPECT_EQ(value, answer.value);
  }
  if (how != Answered::kTooLong) {
    in.clear();
    // Reads the raw characters left in the same stream, skipping no blanks. This is how a case can
    // tell that the line end after a number stays: "3\nout" must leave "\nout".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), answer.rest);
  }
}

// The cases around the limit are built from kLongestAnswer, so they follow it when it changes:
// kLongest is just accepted, and one character more is too long.
const std::string kLongest(kLongestAnswer, 'n');
const std::string kTooLong(kLongestAnswer + 1, 'n');
const std::string kMostBlanks(kLongestAnswer, ' ');
// One blank over the limit, with a line end as the last one, so that blanks are counted across
// lines. It is built from kMostBlanks and must stay below it, as these strings are initialized in
// order.
const std::string kTooManyBlanks = kMostBlanks + "\n";

// A line answer takes its line end with it, and a single CR before that end or before the end of
// input: "a\rb\r\r\n" gives "a\rb\r". That CR doesn't count towards the limit, so kLongest +
// "\r\n" still fits. An empty line, or no input at all, is an empty answer and not kNothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerTest,
    testing::Values(
        AnswerCase{"UpToTheLineEnd", Reader::kLine, "in.txt\n1\n", Answered::kYes, "in.txt", "1\n"},
        AnswerCase{"SpacesAreKept", Reader::kLine, " my notes.txt \n", Answered::kYes,
                   " my notes.txt "},
        AnswerCase{"WithoutTheCrOfAWindowsLine", Reader::kLine, "in.txt\r\n1", Answered::kYes,
                   "in.txt", "1"},
        AnswerCase{"WithoutACrAtTheEnd", Reader::kLine, "in.txt\r", Answered::kYes, "in.txt"},
        AnswerCase{"CrInsideIsKept", Reader::kLine, "a\rb\r\r\n", Answered::kYes, "a\rb\r"},
        AnswerCase{"LastLineWithoutLineEnd", Reader::kLine, "in.txt", Answered::kYes, "in.txt"},
        AnswerCase{"EmptyLine", Reader::kLine, "\nin.txt\n", Answered::kYes, "", "in.txt\n"},
        AnswerCase{"EmptyAtTheEnd", Reader::kLine, "", Answered::kYes, ""},
        // Taken as it is: only the opening can tell that no file has such a name.
        AnswerCase{"NulIsKept", Reader::kLine, std::string("a\0b\n", 4), Answered::kYes,
                   std::string("a\0b", 3)},
        AnswerCase{"Longest", Reader::kLine, kLongest + "\nx", Answered::kYes, kLongest, "x"},
        AnswerCase{"LongestWithCrLf", Reader::kLine, kLongest + "\r\nx", Answered::kYes, kLongest,
                   "x"},
        AnswerCase{"LongestAtTheEnd", Reader::kLine, kLongest, Answered::kYes, kLongest},
        AnswerCase{"LongestWithCrAtTheEnd", Reader::kLine, kLongest + "\r", Answered::kYes,
                   kLongest},
        AnswerCase{"TooLong", Reader::kLine, kTooLong + "\n", Answered::kTooLong},
        AnswerCase{"TooLongWithCrLf", Reader::kLine, kTooLong + "\r\n", Answered::kTooLong},
        AnswerCase{"TooLongAtTheEnd", Reader::kLine, kTooLong, Answered::kTooLong},
        AnswerCase{"FarTooLong", Reader::kLine, kTooLong + kTooLong, Answered::kTooLong}),
    [](const testing::TestParamInfo<AnswerCase>& test) { return test.param.what; });

// An accepted number stops at the first character that can't continue it, so "0x10" gives 0 and
// leaves "x10". A refused one takes the rest of its line along, LF included, so the next question
// starts on a fresh line. Blanks before the number have a limit of their own: kMostBlanks + "5" is
// accepted although it is one character over kLongestAnswer in total. The sign does count: "-",
// kLongestAnswer - 2 zeros and "5" just fit, and one more zero is too long.
INSTANTIATE_TEST_SUITE_P(
    Numbers, AnswerTest,
    testing::Values(
        AnswerCase{"Plain", Reader::kNumber, "3\nout", Answered::kYes, "3", "\nout"},
        AnswerCase{"AfterBlankLines", Reader::kNumber, " \n\t\r\n-7 x", Answered::kYes, "-7", " x"},
        AnswerCase{"PlusSign", Reader::kNumber, "+7", Answered::kYes, "7"},
        AnswerCase{"LeadingZeros", Reader::kNumber, "007", Answered::kYes, "7"},
        AnswerCase{"Lowest", Reader::kNumber, "-2147483648", Answered::kYes, "-2147483648"},
        AnswerCase{"Highest", Reader::kNumber, "2147483647", Answered::kYes, "2147483647"},
        AnswerCase{"LettersAfter", Reader::kNumber, "12abc\n", Answered::kYes, "12", "abc\n"},
        AnswerCase{"HexPrefix", Reader::kNumber, "0x10\n", Answered::kYes, "0", "x10\n"},
        AnswerCase{"Letters", Reader::kNumber, "abc\n4\n", Answered::kNotANumber, "", "4\n"},
        AnswerCase{"LoneSign", Reader::kNumber, "-\n4", Answered::kNotANumber, "", "4"},
        AnswerCase{"LoneSignAtTheEnd", Reader::kNumber, "+", Answered::kNotANumber},
        AnswerCase{"SignThenSpace", Reader::kNumber, "+ 5\n4", Answered::kNotANumber, "", "4"},
        AnswerCase{"TwoSigns", Reader::kNumber, "+-5\n4", Answered::kNotANumber, "", "4"},
        AnswerCase{"TooHigh", Reader::kNumber, "2147483648\n4", Answered::kNotANumber, "", "4"},
        AnswerCase{"TooLow", Reader::kNumber, "-2147483649 x\n4", Answered::kNotANumber, "", "4"},
        AnswerCase{"Nul", Reader::kNumber, std::string("\0\n4", 3), Answered::kNotANumber, "", "4"},
        AnswerCase{"Nothing", Reader::kNumber, "", Answered::kNothing},
        AnswerCase{"OnlyBlanks", Reader::kNumber, " \n\t\n", Answered::kNothing},
        AnswerCase{"MostBlanks", Reader::kNumber, kMostBlanks + "5", Answered::kYes, "5"},
        AnswerCase{"TooManyBlanks", Reader::kNumber, kTooManyBlanks + "5", Answered::kTooLong},
        AnswerCase{"LongestNumber", Reader::kNumber,
                   "-" + std::string(kLongestAnswer - 2, '0') + "5", Answered::kYes, "-5"},
        AnswerCase{"TooLongNumber", Reader::kNumber,
                   "+" + std::string(kLongestAnswer - 1, '0') + "5", Answered::kTooLong},
        AnswerCase{"LongestRefusedLine", Reader::kNumber, kLongest + "\n4", Answered::kNotANumber,
                   "", "4"},
        AnswerCase{"LongestRefusedLineAtTheEnd", Reader::kNumber, kLongest, Answered::kNotANumber},
        AnswerCase{"TooLongRefusedLine", Reader::kNumber, kTooLong + "\n4", Answered::kTooLong},
        AnswerCase{"LongestRefusedSignAndLine", Reader::kNumber,
                   "-" + std::string(kLongestAnswer - 1, 'x') + "\n4", Answered::kNotANumber, "",
                   "4"},
        AnswerCase{"TooLongRefusedSignAndLine", Reader::kNumber,
                   "-" + std::string(kLongestAnswer, 'x'), Answered::kTooLong}),
    [](const testing::TestParamInfo<AnswerCase>& test) { return test.param.what; });

// A word skips blanks before it and ends at the next blank, which stays in the stream. CR is such
// a blank, so "out.txt\r\n" leaves "\r\n", where a line answer would have consumed both; a NUL is
// part of the word. Leading blanks and the word are limited separately here too, and input with
// nothing but blanks is kNothing.
INSTANTIATE_TEST_SUITE_P(
    Words, AnswerTest,
    testing::Values(
        AnswerCase{"UpToTheLineEnd", Reader::kWord, "out.txt\nk", Answered::kYes, "out.txt", "\nk"},
        AnswerCase{"AfterBlankLines", Reader::kWord, " \r\n\t\nout.txt x", Answered::kYes,
                   "out.txt", " x"},
        AnswerCase{"AtTheEnd", Reader::kWord, "out.txt", Answered::kYes, "out.txt"},
        AnswerCase{"UpToACr", Reader::kWord, "out.txt\r\n", Answered::kYes, "out.txt", "\r\n"},
        AnswerCase{"NulIsKept", Reader::kWord, std::string("a\0b c", 5), Answered::kYes,
                   std::string("a\0b", 3), " c"},
        AnswerCase{"Nothing", Reader::kWord, "", Answered::kNothing},
        AnswerCase{"OnlyBlanks", Reader::kWord, "\n \n", Answered::kNothing},
        AnswerCase{"Longest", Reader::kWord, kLongest + " x", Answered::kYes, kLongest, " x"},
        AnswerCase{"LongestAtTheEnd", Reader::kWord, kLongest, Answered::kYes, kLongest},
        AnswerCase{"TooLong", Reader::kWord, kTooLong + "\n", Answered::kTooLong},
        AnswerCase{"MostBlanks", Reader::kWord, kMostBlanks + "w", Answered::kYes, "w"},
        AnswerCase{"TooManyBlanks", Reader::kWord, kTooManyBlanks + "w", Answered::kTooLong}),
    [](const testing::TestParamInfo<AnswerCase>& test) { return test.param.what; });

}  // namespace
