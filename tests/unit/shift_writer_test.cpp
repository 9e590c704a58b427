// The output format under the line-end rules of each platform.
#include "shift_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr TextRules kPosix{.endsAtCtrlZ = false, .writesCrLf = false};
constexpr TextRules kWindows{.endsAtCtrlZ = true, .writesCrLf = true};

std::string Written(std::string_view text, std::int32_t shift, TextRules rules) {
  std::string bytes;
  EXPECT_TRUE(WriteShifted(text, shift, rules, [&bytes](std::string_view block) {
    bytes += block;
    return true;
  }));
  return bytes;
}

std::string WithCrLf(const std::string& bytes) {
  std::string translated;
  for (const char byte : bytes) {
    translated += byte == '\n' ? "\r\n" : std::string(1, byte);
  }
  return translated;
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
class CrLfTest : public testing::TestWithParam<std::int32_t> {};

TEST_P(CrLfTest, MatchesThePosixFileWithCrLf) {
  std::string text;
  for (int i = 0; i < 70'000; ++i) {
    text += static_cast<char>(i % 256);
  }
  EXPECT_EQ(Written(text, GetParam(), kWindows), WithCrLf(Written(text, GetParam(), kPosix)));
}

INSTANTIATE_TEST_SUITE_P(Shifts, CrLfTest, testing::Values(1, -9, 0));

// A sink that refuses a block, as a full disk does, ends the writing there.
TEST(WriteShiftedTest, StopsAtTheFirstRefusedBlock) {
  const std::string text(200'000, 'a');
  int blocks = 0;

  const bool written = WriteShifted(text, 0, kPosix, [&blocks](std::string_view) {
    ++blocks;
    return blocks < 3;
  });

  EXPECT_FALSE(written);
  EXPECT_EQ(blocks, 3);
}

}  // namespace
