// The output file, byte for byte: the banner, the headers, the shifted text, and the
// 257 sections written when the shift is unknown.
#include <string>

#include "quillrot_run.h"

namespace {

using namespace std::string_literals;

// An array, not a pointer, so that sizeof gives its length; the unknown-shift test subtracts one
// for the closing null when it cuts the banner off.
constexpr char kBanner[] = "QUILLROT (Tessarine) SHIFT:\n\n";

// Sections() searches for these same two pieces around the shift, so a change here must be made
// there too.
std::string Header(const std::string& shift) {
  return "\n\nShift: " + shift + "\n---------------------\n";
}

// One run: `text` goes into in.txt, `answer` is typed as the shift, and `output` is the whole
// expected file with plain LF line ends. `text` and `output` are std::string because some cases
// hold null bytes.
struct FixedShift {
  const char* what;
  std::string text;
  const char* answer;
  std::string output;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FixedShift& c, std::ostream* out) { *out << c.what; }

class FixedShiftTest : public QuillrotTest, public testing::WithParamInterface<FixedShift> {};

TEST_P(FixedShiftTest, WritesOneSection) {
  const FixedShift& shift = GetParam();
  WriteFile("in.txt", shift.text);

  const Outcome run = Run(std::string("in.txt\n") + shift.answer + "\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), AsWritten(shift.output)));
}

// Only the shift modulo 256 matters: 300 acts as 44, so 'a' (97) becomes 141, which is \x8d, and
// 2147483647 has the low byte 255, so it acts as -1 and 'a' becomes '`'. Expected bytes that begin
// with a null are given with their length, since a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Shifts, FixedShiftTest,
    testing::Values(
        FixedShift{"Up", "Hello", "3", kBanner + Header("3") + "Khoor"},
        FixedShift{"Down", "Khoor", "-3", kBanner + Header("-3") + "Hello"},
        FixedShift{"EmptyText", "", "5", kBanner + Header("5")},
        FixedShift{"ByteWrapsUpToZero", "\xff\xfe", "1",
                   kBanner + Header("1") + std::string("\0\xff", 2)},
        FixedShift{"ByteWrapsDownFromZero", std::string("\x01\0", 2), "-1",
                   kBanner + Header("-1") + std::string("\0\xff", 2)},
        FixedShift{"CrossesTheSignBit", "\x80\x7f", "-1", kBanner + Header("-1") + "\x7f\x7e"},
        FixedShift{"WholeTurnChangesNothing", "abc", "256", kBanner + Header("256") + "abc"},
        FixedShift{"OnlyTheLowByteActs", "abc", "300", kBanner + Header("300") + "\x8d\x8e\x8f"},
        FixedShift{"LargestShift", "abc", "2147483647", kBanner + Header("2147483647") + "`ab"},
        FixedShift{"ShiftedIntoALineEnd", "\t\t", "1", kBanner + Header("1") + "\n\n"}),
    [](const testing::TestParamInfo<FixedShift>& test) { return test.param.what; });

using OutputTest = QuillrotTest;

// Windows' CR LF read as LF. None of the shifted bytes in the test below make a CR LF.
std::string FromCrLf(const std::string& bytes) {
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A CR is dropped only directly before an LF; a lone one, or one at the very end, is kept. CR
    // CR LF therefore becomes CR LF.
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') {
      lines += bytes[i];
    }
  }
  return lines;
}

// The sections one after the other: each header, then its bytes, up to the next header.
std::vector<std::pair<std::string, std::string>> Sections(const std::string& output) {
  std::vector<std::pair<std::string, std::string>> sections;
  const std::string start = "\n\nShift: ";
  const std::string rule = "\n---------------------\n";
  std::size_t at = output.find(start);
  while (at != std::string::npos) {
    const std::size_t shiftAt = at + start.size();
    const std::size_t ruleAt = output.find(rule, shiftAt);
    const std::size_t bytesAt = ruleAt + rule.size();
    // The search starts right after the rule, so a section without bytes gives next == bytesAt and
    // an empty string. The last section finds no further header and runs to the end of the output.
    const std::size_t next = output.find(start, bytesAt);
    sections.emplace_back(
        output.substr(shiftAt, ruleAt - shiftAt),
        output.substr(bytesAt, next == std::string::npos ? next : next - bytesAt));
    at = next;
  }
  return sections;
}

TEST_F(OutputTest, UnknownShiftWritesEveryShiftFromMinus128To128) {
  const std::string text = "Az\x80\xff";
  WriteFile("in.txt", text);

  const Outcome run = Run("in.txt\n0\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("in.txt", "4", 1, 4) + say::NamePrompt() +
                             say::Shifted("in.txt", 0) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  // Read back as LF, to find the sections; the whole file is compared as written below.
  std::string output = ReadFile("out.txt");
  if (TargetIsWindows()) {
    output = FromCrLf(output);
  }
  ASSERT_EQ(output.substr(0, sizeof kBanner - 1), kBanner);
  const auto sections = Sections(output);
  // Both ends count: 128 negative shifts, zero and 128 positive ones. The fixed indexes below rely
  // on this count, so the test stops here if it differs.
  ASSERT_EQ(sections.size(), 257U);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const int shift = static_cast<int>(i) - 128;
    EXPECT_EQ(sections[i].first, std::to_string(shift));
    EXPECT_EQ(sections[i].second, ShiftBytes(text, shift)) << "shift " << shift;
  }
  EXPECT_EQ(sections[128].second, text);
  // Shifts -128 and 128 lie 256 apart, a whole turn, so they give the same bytes: 'A' is 0x41 and
  // becomes 0xc1, while 0x80 becomes 0x00.
  EXPECT_EQ(sections[0].second, sections[256].second);
  EXPECT_EQ(sections[0].second, "\xc1\xfa\x00\x7f"s);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput(text, 0)));
}

TEST_F(OutputTest, UnknownShiftOfAnEmptyTextWritesTheHeadersAlone) {
  // The line end is not part of the text, so a file holding just one counts as empty.
  WriteFile("in.txt", "\n");

  const Outcome run = Run("in.txt\n0\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  std::string expected = kBanner;
  for (int shift = -128; shift <= 128; ++shift) {
    expected += Header(std::to_string(shift));
  }
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), AsWritten(expected)));
}

TEST_F(OutputTest, ReplacesAnExistingFileWhole) {
  WriteFile("in.txt", "ab");
  // Far longer than the new output, so any old bytes left behind it would show up in the
  // comparison.
  WriteFile("out.txt", std::string(10'000, 'o'));

  const Outcome run = Run("in.txt\n1\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("ab", 1)));
}

TEST_F(OutputTest, OutputMayBeTheInputItself) {
  WriteFile("note.txt", "ab\ncd\n");

  // This passes only if the input is read in full before the same file is emptied for writing. The
  // expected text is "abcd", as line ends are dropped on loading.
  const Outcome run = Run("note.txt\n2\nnote.txt\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("note.txt", "6", 3, 4) + say::NamePrompt() +
                             say::Shifted("note.txt", 2) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("note.txt"), ExpectedOutput("abcd", 2)));
}

// The pattern repeats every 26 bytes, which does not divide a mebibyte (the remainder is 22), so a
// block lost or written twice would break the sequence.
std::string Alphabets(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += static_cast<char>('a' + i % 26);
  }
  return text;
}

// Shift 0 makes the tool write all 257 sections, about 51 million bytes of text for a size of
// 200,000. With shift 7 there is one section, and 2,500,000 bytes fill two write blocks and part
// of a third.
struct LongText {
  const char* what;
  std::size_t size;
  std::int32_t shift;
};

void PrintTo(const LongText& c, std::ostream* out) { *out << c.what; }

class LongTextTest : public QuillrotTest, public testing::WithParamInterface<LongText> {};

TEST_P(LongTextTest, IsShiftedWhole) {
  const std::string text = Alphabets(GetParam().size);
  WriteFile("in.txt", text);

  const Outcome run = Run("in.txt\n" + std::to_string(GetParam().shift) + "\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput(text, GetParam().shift)));
}

// Write blocks hold a mebibyte.
INSTANTIATE_TEST_SUITE_P(Texts, LongTextTest,
                         testing::Values(LongText{"SweptInEverySection", 200'000, 0},
                                         LongText{"SeveralWriteBlocks", 2'500'000, 7}),
                         [](const testing::TestParamInfo<LongText>& test) {
                           return test.param.what;
                         });

}  // namespace
