// The report on the loaded file, and the text it loads: the output of a shift of 1
// shows exactly which bytes were kept.
#include <string>

#include "quillrot_run.h"

namespace {

struct InputFile {
  const char* what;
  std::string bytes;
  const char* size;  // as the report prints it
  std::int64_t lines;
  std::string text;  // what is kept: the lines without their line ends
  On on = On::kEvery;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const InputFile& c, std::ostream* out) { *out << c.what; }

std::string Lines(int count, const std::string& line, const std::string& lineEnd) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += line + lineEnd;
  }
  return text;
}

// Every byte value once, in order.
std::string EveryByte() {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  return all;
}

// What is kept of EveryByte() when the text ends before byte `end`.
std::string EveryByteUpTo(int end) {
  std::string kept;
  for (int b = 0; b < end; ++b) {
    if (b != '\n') {
      kept += static_cast<char>(b);
    }
  }
  return kept;
}

const std::string kLongLine(100'000, 'x');
// 12,000 lines of 63 characters: a text of 756,000 bytes.
const std::string kLine = std::string(62, 'y') + "z";

class ReportTest : public QuillrotTest, public testing::WithParamInterface<InputFile> {};

TEST_P(ReportTest, CountsTheFileAndKeepsItsText) {
  const InputFile& file = GetParam();
  if (!TargetIs(file.on)) {
    GTEST_SKIP() << "the text ends elsewhere on this platform";
  }
  WriteFile("in.txt", file.bytes);

  const Outcome run = Run("in.txt\n1\nout.txt\n");

  const auto chars = static_cast<std::int64_t>(file.text.size());
  EXPECT_EQ(run.console, say::Start() + say::Loaded("in.txt", file.size, file.lines, chars) +
                             say::NamePrompt() + say::Shifted("in.txt", 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput(file.text, 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReportTest,
    testing::Values(InputFile{"Empty", "", "0", 1, ""},
                    InputFile{"FinalLineEnd", "ab\ncd\n", "6", 3, "abcd"},
                    InputFile{"NoFinalLineEnd", "ab\ncd", "5", 2, "abcd"},
                    InputFile{"OnlyLineEnds", "\n\n\n", "3", 4, ""},
                    InputFile{"WindowsLineEnds", "ab\r\ncd\r\n", "8", 3, "abcd"},
                    InputFile{"LoneCarriageReturnsStay", "ab\rcd\r\r\n\r", "9", 2, "ab\rcd\r\r"},
                    // A CR that ends the file has no LF after it: it is text, also where
                    // it ends a whole read block and the next read finds nothing.
                    InputFile{"CarriageReturnEndsTheFile", "ab\r", "3", 1, "ab\r"},
                    InputFile{"CarriageReturnEndsAFullReadBlock", std::string(65'535, 'x') + "\r",
                              "65536", 1, std::string(65'535, 'x') + "\r"},
                    InputFile{"NulBytesAreText", std::string("a\0b\n\0c", 6), "6", 2,
                              std::string("a\0b\0c", 5)},
                    InputFile{"CtrlZIsText",
                              "ab\x1a"
                              "cd\n",
                              "6", 2,
                              "ab\x1a"
                              "cd",
                              On::kPosix},
                    // Windows' text files end at a Ctrl-Z byte; the size still counts every
                    // byte.
                    InputFile{"CtrlZEndsTheText",
                              "ab\ncd\x1a"
                              "ef\ngh",
                              "11", 2, "abcd", On::kWindows},
                    InputFile{"EveryByteValueUpToCtrlZ", EveryByte(), "256", 2, EveryByteUpTo(0x1a),
                              On::kWindows},
                    InputFile{"EveryByteValue", EveryByte(), "256", 2, EveryByteUpTo(256),
                              On::kPosix},
                    InputFile{"LineFarLongerThan10000Bytes", "a\n" + kLongLine + "\nb", "100004", 3,
                              "a" + kLongLine + "b"},
                    InputFile{"TextLargerThan640KiB", Lines(12'000, kLine, "\r\n"), "780000",
                              12'001, Lines(12'000, kLine, "")},
                    // Beyond six digits the size is rounded to six significant digits and written
                    // with a three-digit exponent.
                    InputFile{"SixDigitSize", std::string(999'999, 'q'), "999999", 1,
                              std::string(999'999, 'q')},
                    InputFile{"SevenDigitSize", std::string(1'000'000, 'q'), "1e+006", 1,
                              std::string(1'000'000, 'q')},
                    InputFile{"RoundedSize", std::string(1 << 20, 'q'), "1.04858e+006", 1,
                              std::string(1 << 20, 'q')}),
    [](const testing::TestParamInfo<InputFile>& test) { return test.param.what; });

}  // namespace
