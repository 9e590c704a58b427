// The dialogue as a user meets it: the questions, how each answer is read, and the
// whole console text of a run.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "quillrot_run.h"

namespace {

using namespace std::string_literals;

// The longest answer taken, in bytes.
constexpr std::size_t kLongestAnswer = std::size_t{1} << 20;

using DialogueTest = QuillrotTest;

TEST_F(DialogueTest, PrintsTheWholeSessionAndWritesTheShiftedCopy) {
  WriteFile("poem.txt", "ab\ncd\n");

  const Outcome run = Run("poem.txt\n1\nout.txt\n");

  EXPECT_EQ(run.console,
            "NOTE: DO NOT USE 0 SHIFT FOR FILES LARGER THAN 10-20 LINES!\n\n"
            "Please enter the name of the file you wish to Quillrot: \n"
            "poem.txt opened successfully...\n"
            "Reading file...\n\n\n\n"
            "Reading file complete.\n"
            "-------------------------------------\n"
            "-> File:\tpoem.txt\n"
            "-> Size:\t6 bytes\n"
            "-> Lines:\t3\n"
            "-> Characters:\t4\n"
            "-------------------------------------\n"
            "\n\nPlease enter the desired Quillrot (0 for unknown): "
            "\n\nPlease enter the desired output filename: "
            "\nShifting poem.txt with a Quillrot of 1...\n\n"
            "Shifting complete...\n\n" +
                say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(
      SameBytes(ReadFile("out.txt"), AsWritten("QUILLROT (Tessarine) SHIFT:\n\n"
                                               "\n\nShift: 1\n---------------------\nbcde")));
}

struct ShiftAnswer {
  const char* what;
  std::string answers;  // everything typed after the input file's name
  int retries;          // answers refused before one is taken
  std::int32_t shift;
  const char* output;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ShiftAnswer& c, std::ostream* out) { *out << c.what; }

class ShiftAnswerTest : public QuillrotTest, public testing::WithParamInterface<ShiftAnswer> {};

TEST_P(ShiftAnswerTest, ReadsTheShiftAndTheOutputName) {
  const ShiftAnswer& answer = GetParam();
  WriteFile("in.txt", "Hi");

  const Outcome run = Run("in.txt\n" + answer.answers);

  std::string expected = say::Start() + say::Loaded("in.txt", "2", 1, 2);
  for (int i = 0; i < answer.retries; ++i) {
    expected += say::NotAWholeNumber() + say::ShiftPrompt();
  }
  expected += say::NamePrompt() + say::Shifted("in.txt", answer.shift) + say::End();
  EXPECT_EQ(run.console, expected);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile(answer.output), ExpectedOutput("Hi", answer.shift)));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ShiftAnswerTest,
    testing::Values(
        ShiftAnswer{"Positive", "3\nout.txt\n", 0, 3, "out.txt"},
        ShiftAnswer{"Negative", "-7\nout.txt\n", 0, -7, "out.txt"},
        ShiftAnswer{"LeadingZeros", "007\nout.txt\n", 0, 7, "out.txt"},
        ShiftAnswer{"PlusSign", "+7\nout.txt\n", 0, 7, "out.txt"},
        ShiftAnswer{"AboveAByteIsKeptWhole", "300\nout.txt\n", 0, 300, "out.txt"},
        ShiftAnswer{"Lowest", "-2147483648\nout.txt\n", 0, -2147483647 - 1, "out.txt"},
        ShiftAnswer{"Highest", "2147483647\nout.txt\n", 0, 2147483647, "out.txt"},
        ShiftAnswer{"BlankAnswersWait", "\n  \t\n 4\nout.txt\n", 0, 4, "out.txt"},
        ShiftAnswer{"WindowsLineEnds", "4\r\nout.txt\r\n", 0, 4, "out.txt"},
        // The number ends where a character cannot go on with it; the rest of the
        // line is the next answer, read without waiting for another line.
        ShiftAnswer{"HexPrefixIsNotRead", "0x10\n", 0, 0, "x10"},
        ShiftAnswer{"LettersAfterTheNumber", "12abc\n", 0, 12, "abc"},
        ShiftAnswer{"NameOnTheSameLine", "5 named.txt\n", 0, 5, "named.txt"},
        ShiftAnswer{"NameEndsAtASpace", "5\nfirst second\n", 0, 5, "first"},
        ShiftAnswer{"LettersAreAskedAgain", "abc\n4\nout.txt\n", 1, 4, "out.txt"},
        ShiftAnswer{"LoneSignIsAskedAgain", "-\n4\nout.txt\n", 1, 4, "out.txt"},
        ShiftAnswer{"SignThenSpaceIsAskedAgain", "+ 5\n4\nout.txt\n", 1, 4, "out.txt"},
        ShiftAnswer{"TooHighIsAskedAgain", "2147483648\n4\nout.txt\n", 1, 4, "out.txt"},
        ShiftAnswer{"TooLowIsAskedAgain", "-2147483649 x\n4\nout.txt\n", 1, 4, "out.txt"},
        ShiftAnswer{"AskedUntilAnswered", "x\n-\n4\nout.txt\n", 2, 4, "out.txt"},
        ShiftAnswer{"NulIsAskedAgain", "\0\n4\nout.txt\n"s, 1, 4, "out.txt"},
        // An answer of 1 MiB is taken, the one byte more that no number needs too.
        ShiftAnswer{"LongestNumber", std::string(kLongestAnswer - 1, '0') + "5\nout.txt\n", 0, 5,
                    "out.txt"},
        ShiftAnswer{"LongestRefusedAnswer", std::string(kLongestAnswer, 'x') + "\n4\nout.txt\n", 1,
                    4, "out.txt"},
        ShiftAnswer{"LongestBlankAnswer", std::string(kLongestAnswer, '\n') + "4\nout.txt\n", 0, 4,
                    "out.txt"}),
    [](const testing::TestParamInfo<ShiftAnswer>& test) { return test.param.what; });

TEST_F(DialogueTest, InputNameKeepsItsSpaces) {
  WriteFile("my notes.txt", "abc");

  const Outcome run = Run("my notes.txt\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("my notes.txt", "3", 1, 3) + say::NamePrompt() +
                             say::Shifted("my notes.txt", 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

TEST_F(DialogueTest, InputNameFromAWindowsLineLosesItsCarriageReturn) {
  WriteFile("in.txt", "abc");

  const Outcome run = Run("in.txt\r\n1\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

TEST_F(DialogueTest, InputNameOfAnyLengthIsUsedWhole) {
  const std::string name = std::string(150, 'n') + ".txt";
  WriteFile(name, "abc");

  const Outcome run = Run(name + "\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded(name, "3", 1, 3) + say::NamePrompt() +
                             say::Shifted(name, 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
}

struct UntakenAnswer {
  const char* what;
  std::string answers;
  std::uintmax_t nulBytesAfter = 0;  // NUL bytes that follow the answers, without a line end
  std::string afterTheStart = "";    // what the run prints between the first question and its end
  const char* device = nullptr;      // standard input, instead of the answers
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const UntakenAnswer& c, std::ostream* out) { *out << c.what; }

class UntakenAnswerTest : public QuillrotTest, public testing::WithParamInterface<UntakenAnswer> {};

// No name and no number holds a NUL byte or runs past 1 MiB: such an answer ends the run
// at once, however much input follows, without the memory that reading it would take;
// the answers, NUL bytes and all, are not echoed.
TEST_P(UntakenAnswerTest, EndsTheRunWithoutWritingAnything) {
  const UntakenAnswer& input = GetParam();
  WriteFile("in.txt", "abc");
  std::filesystem::path answers = folder.parent_path() / "long-answers";
  if (input.device != nullptr) {
    answers = input.device;
  } else {
    std::ofstream(answers, std::ios::binary) << input.answers;
    // A sparse file: its NUL bytes cost neither disk nor time to make.
    std::filesystem::resize_file(answers,
                                 std::filesystem::file_size(answers) + input.nulBytesAfter);
  }
  RunLimits limits;
  // Far less than reading the answers whole would take; sanitizers reserve more.
  if (RunsBuiltBinary() && !QUILLROT_SANITIZE) {
    limits.addressSpace = std::uint64_t{128} << 20;
  }

  const Outcome run = RunQuillrotOn(folder, answers, limits);

  EXPECT_EQ(run.console, say::Start() + input.afterTheStart + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"in.txt"});
}

const std::string kTooLongName(kLongestAnswer + 1, 'n');
const std::uintmax_t kEndlessNulBytes = std::uintmax_t{500} << 20;

INSTANTIATE_TEST_SUITE_P(
    Answers, UntakenAnswerTest,
    testing::Values(
        UntakenAnswer{"DevZero", "", 0, say::AnswerTooLong(), "/dev/zero"},
        UntakenAnswer{"NulBytesForTheInputName", "", kEndlessNulBytes, say::AnswerTooLong()},
        UntakenAnswer{"NulBytesForTheShift", "in.txt\n", kEndlessNulBytes,
                      say::Loaded("in.txt", "3", 1, 3) + say::AnswerTooLong()},
        UntakenAnswer{"NulBytesForTheOutputName", "in.txt\n1\n", kEndlessNulBytes,
                      say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() + say::AnswerTooLong()},
        // The system would see only "in.txt", a file that was not asked for.
        UntakenAnswer{"NulInTheInputName", "in.txt\0.bak\n1\nout.txt\n"s, 0,
                      "\nError opening in.txt\\x00.bak...\n"},
        // The system would see only "out", a file that was not asked for.
        UntakenAnswer{"NulInTheOutputName", "in.txt\n1\nout\0.txt\n"s, 0,
                      say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() +
                          "\nShifting in.txt with a Quillrot of 1...\n\n"
                          "Error opening out\\x00.txt...\n\n"},
        UntakenAnswer{"TooLongInputName", kTooLongName + "\n1\nout.txt\n", 0, say::AnswerTooLong()},
        UntakenAnswer{"TooLongNumber", "in.txt\n" + std::string(kLongestAnswer, '0') + "5\n", 0,
                      say::Loaded("in.txt", "3", 1, 3) + say::AnswerTooLong()},
        UntakenAnswer{"TooLongRefusedShift", "in.txt\n" + kTooLongName + "\n4\nout.txt\n", 0,
                      say::Loaded("in.txt", "3", 1, 3) + say::AnswerTooLong()},
        UntakenAnswer{"TooManyBlankLinesBeforeTheShift",
                      "in.txt\n" + std::string(kLongestAnswer + 1, '\n') + "4\nout.txt\n", 0,
                      say::Loaded("in.txt", "3", 1, 3) + say::AnswerTooLong()},
        UntakenAnswer{"TooLongOutputName", "in.txt\n1\n" + kTooLongName + "\n", 0,
                      say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() + say::AnswerTooLong()},
        UntakenAnswer{"TooManyBlanksBeforeTheOutputName",
                      "in.txt\n1" + std::string(kLongestAnswer + 1, ' ') + "out.txt\n", 0,
                      say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() + say::AnswerTooLong()}),
    [](const testing::TestParamInfo<UntakenAnswer>& test) { return test.param.what; });

struct EchoedName {
  const char* what;
  std::string typed;
  std::string shown;
  On madeOn;  // where the file can have such a name; elsewhere it cannot be opened
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EchoedName& c, std::ostream* out) { *out << c.what; }

class EchoedNameTest : public QuillrotTest, public testing::WithParamInterface<EchoedName> {};

// A name's control bytes, C1 and bidirectional controls are shown as \xNN, so that a
// name cannot drive the terminal; every other byte is shown as it was typed.
TEST_P(EchoedNameTest, ShowsTheInputNameWithItsControlBytesEscaped) {
  const EchoedName& name = GetParam();
  const bool made = TargetIs(name.madeOn);
  if (made) {
    WriteFile(name.typed, "abc");
  }

  const Outcome run = Run(name.typed + "\n1\nout.txt\n");

  if (made) {
    EXPECT_EQ(run.console, say::Start() + say::Loaded(name.shown, "3", 1, 3) + say::NamePrompt() +
                               say::Shifted(name.shown, 1) + say::End());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
  } else {
    EXPECT_EQ(run.console, say::Start() + "\nError opening " + name.shown + "...\n" + say::End());
    EXPECT_EQ(run.exitStatus, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EchoedNameTest,
    testing::Values(EchoedName{"ArrowKey", "in\x1b[A.txt", "in\\x1b[A.txt", On::kPosix},
                    EchoedName{"Tab", "in\t.txt", "in\\x09.txt", On::kPosix},
                    EchoedName{"CarriageReturnInside", "in\r.txt", "in\\x0d.txt", On::kPosix},
                    EchoedName{"Del", "in\x7f.txt", "in\\x7f.txt", On::kPosix},
                    EchoedName{"Latin1Byte", "caf\xe9.txt", "caf\xe9.txt", On::kPosix},
                    // A CSI of 8-bit codes, as ESC [ is of 7-bit ones.
                    EchoedName{"EightBitCsi",
                               "in\x9b"
                               "31m.txt",
                               "in\\x9b31m.txt", On::kPosix},
                    EchoedName{"C1ControlInUtf8",
                               "in\xc2\x9b"
                               "31m.txt",
                               "in\\xc2\\x9b31m.txt", On::kPosix},
                    // Would show the rest of the line backwards: "in" and "exe.txt".
                    EchoedName{"RightToLeftOverride",
                               "in\xe2\x80\xae"
                               "txt.exe",
                               "in\\xe2\\x80\\xaetxt.exe", On::kPosix},
                    EchoedName{"Utf8",
                               "gr\xc3\xbc\xc3\x9f"
                               "e.txt",
                               "gr\xc3\xbc\xc3\x9f"
                               "e.txt",
                               On::kPosix}),
    [](const testing::TestParamInfo<EchoedName>& test) { return test.param.what; });

// On Windows the backslash separates the folder from the name; elsewhere it is part of
// the name. Either way it is shown as typed.
TEST_F(DialogueTest, ShowsABackslashPathAsTyped) {
  std::filesystem::create_directory(folder / "sub");
  WriteFile("sub/in.txt", "abc");
  WriteFile("sub\\in.txt", "abc");

  const Outcome run = Run("sub\\in.txt\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("sub\\in.txt", "3", 1, 3) + say::NamePrompt() +
                             say::Shifted("sub\\in.txt", 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

TEST_F(DialogueTest, ShowsTheNameOfAnInputThatCannotBeReadEscaped) {
  if (!TargetIs(On::kPosix)) {
    GTEST_SKIP() << "Windows does not open a folder, nor allow ESC in a name";
  }
  std::filesystem::create_directory(folder / "notes\x1b[A");

  const Outcome run = Run("notes\x1b[A\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() +
                             "\nnotes\\x1b[A opened successfully...\nReading file..."
                             "\nError reading notes\\x1b[A...\n" +
                             say::End());
  EXPECT_EQ(run.exitStatus, 1);
}

TEST_F(DialogueTest, ShowsTheNameOfAnOutputThatCannotBeWrittenEscaped) {
  if (!TargetIs(On::kPosix)) {
    GTEST_SKIP() << "no /dev/full";
  }
  WriteFile("in.txt", "abc");
  std::filesystem::create_symlink("/dev/full", folder / "full\x1b[A");

  const Outcome run = Run("in.txt\n1\nfull\x1b[A\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() +
                             "\nShifting in.txt with a Quillrot of 1...\n\n"
                             "Error writing full\\x1b[A...\n\n" +
                             say::End());
  EXPECT_EQ(run.exitStatus, 1);
}

TEST_F(DialogueTest, ShowsTheOutputNameWithItsControlBytesEscaped) {
  WriteFile("in.txt", "abc");

  const Outcome run = Run("in.txt\n1\nnowhere/\x1b[2J\x07.txt\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() +
                             "\nShifting in.txt with a Quillrot of 1...\n\n"
                             "Error opening nowhere/\\x1b[2J\\x07.txt...\n\n" +
                             say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"in.txt"});
}

}  // namespace
