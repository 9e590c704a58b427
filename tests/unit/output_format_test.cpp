// The output format under the line-end rules of each platform.
#include "quillrot/output_format.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "bytes_text.h"
#include "core/output_format.h"
#include "output_model.h"
#include "same_bytes.h"

namespace {

constexpr TextRules kPosix{.endsAtCtrlZ = false, .writesCrLf = false};
constexpr TextRules kWindows{.endsAtCtrlZ = true, .writesCrLf = true};

std::string Written(std::string_view text, std::int32_t shift, TextRules rules) {
  std::string bytes;
  EXPECT_EQ(WriteShifted(BytesText(std::string(text)), shift, rules,
                         [&bytes](std::string_view block) {
                           bytes += block;
                           return true;
                         }),
            InputText::Reading::kDone);
  return bytes;
}

TEST(WriteShiftedTest, LfStaysLfOnPosix) {
  EXPECT_EQ(Written("\ta\n", 1, kPosix),
            "QUILLROT (Tessarine) SHIFT:\n\n\n\nShift: 1\n---------------------\n\nb\x0b");
}

TEST(WriteShiftedTest, EveryLfBecomesCrLfOnWindows) {
  EXPECT_EQ(Written("\ta\n", 1, kWindows),
            "QUILLROT (Tessarine) SHIFT:\r\n\r\n\r\n\r\nShift: 1\r\n---------------------\r\n"
            "\r\nb\x0b");
}

// Under Windows rules the file is the POSIX one with every LF written as CR LF: in the
// fixed texts and in shifted bytes alike, in every section and across write blocks.
struct CrLfCase {
  std::size_t textSize;
  std::int32_t shift;
};

void PrintTo(const CrLfCase& c, std::ostream* out) {
  *out << c.textSize << " bytes, shift " << c.shift;
}

class CrLfTest : public testing::TestWithParam<CrLfCase> {};

TEST_P(CrLfTest, MatchesThePosixFileWithCrLf) {
  std::string text;
  for (std::size_t i = 0; i < GetParam().textSize; ++i) {
    text += static_cast<char>(i % 256);
  }
  const std::int32_t shift = GetParam().shift;
  EXPECT_TRUE(SameBytes(Written(text, shift, kWindows), WithCrLf(Written(text, shift, kPosix))));
}

// Write blocks hold a mebibyte.
INSTANTIATE_TEST_SUITE_P(Shifts, CrLfTest,
                         testing::Values(CrLfCase{2'500'000, 1}, CrLfCase{2'500'000, -9},
                                         CrLfCase{70'000, 0}));

// How the format's own bytes, and the text in it, are written under each platform's
// rules, and what they cost.
TEST(AppendWrittenTest, WritesEveryLfAsCrLfUnderCrLfRules) {
  const std::string bytes = "\na\r\nb\n\n";
  for (const auto& [rules, written] :
       {std::pair{kPosix, bytes}, std::pair{kWindows, std::string("\r\na\r\r\nb\r\n\r\n")}}) {
    std::string out = "kept";
    AppendWritten(bytes, rules, out);
    EXPECT_EQ(out, "kept" + written);
    EXPECT_EQ(WrittenSize(bytes, rules), written.size());
  }
}

TEST(SectionHeaderTest, NamesTheShiftAsTyped) {
  EXPECT_EQ(SectionHeader(-128), "\n\nShift: -128\n---------------------\n");
  EXPECT_EQ(SectionHeader(kHighestSweepShift), "\n\nShift: 128\n---------------------\n");
}

// A sink that refuses a block, as a full disk does, ends the writing there.
TEST(WriteShiftedTest, StopsAtTheFirstRefusedBlock) {
  const std::string text(10, 'a');
  int blocks = 0;

  const InputText::Reading written =
      WriteShifted(BytesText(text), 0, kPosix, [&blocks](std::string_view) {
        ++blocks;
        return blocks < 3;
      });

  EXPECT_EQ(written, InputText::Reading::kRefused);
  EXPECT_EQ(blocks, 3);
}

}  // namespace
