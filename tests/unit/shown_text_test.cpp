// Which characters and bytes count as controls that no terminal may be handed, at the
// edges of each range.
#include "core/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PointCase {
  char32_t point;
  bool control;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its code
// point. The cast is needed because C++20 deletes the stream operator for char32_t.
void PrintTo(const PointCase& c, std::ostream* out) {
  *out << "U+" << std::hex << static_cast<unsigned>(c.point);
}

class ControlCharacterTest : public testing::TestWithParam<PointCase> {};

TEST_P(ControlCharacterTest, IsTold) {
  EXPECT_EQ(IsControlCharacter(GetParam().point), GetParam().control);
}

// Each range is pinned from both sides: 0x61b and 0x61d must pass while 0x61c between them must
// not.
INSTANTIATE_TEST_SUITE_P(
    Edges, ControlCharacterTest,
    testing::Values(PointCase{0x00, true}, PointCase{0x1f, true}, PointCase{0x20, false},
                    PointCase{0x7e, false}, PointCase{0x7f, true}, PointCase{0x80, true},
                    PointCase{0x9b, true}, PointCase{0x9f, true}, PointCase{0xa0, false},
                    PointCase{0x61b, false}, PointCase{0x61c, true}, PointCase{0x61d, false},
                    PointCase{0x200d, false}, PointCase{0x200e, true}, PointCase{0x200f, true},
                    PointCase{0x2010, false}, PointCase{0x2029, false}, PointCase{0x202a, true},
                    PointCase{0x202e, true}, PointCase{0x202f, false}, PointCase{0x2065, false},
                    PointCase{0x2066, true}, PointCase{0x2069, true}, PointCase{0x206a, false}),
    [](const testing::TestParamInfo<PointCase>& test) {
      std::string name = "U";
      // Five hex digits, highest first, so 0x9b gives U0009b. Test names must be unique, and a
      // point above 0xfffff would lose its top digit here.
      for (int shift = 16; shift >= 0; shift -= 4) {
        name += "0123456789abcdef"[(test.param.point >> shift) & 0xf];
      }
      return name;
    });

TEST(ControlByteTest, IsAControlOnAnEightBitTerminal) {
  // The counter is wider than a byte, as an unsigned char would wrap from 255 to 0 and never end
  // the loop.
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool control = byte < 0x20 || (byte >= 0x7f && byte <= 0x9f);
    EXPECT_EQ(IsControlByte(static_cast<unsigned char>(byte)), control) << byte;
  }
}

// The four characters take one, two, three and four bytes in UTF-8.
TEST(CodePointTest, OfEachLength) {
  EXPECT_EQ(CodePointOf(u8"A"), U'A');
  EXPECT_EQ(CodePointOf(u8"\u009b"), U'\u009b');
  EXPECT_EQ(CodePointOf(u8"\u202e"), U'\u202e');
  EXPECT_EQ(CodePointOf(u8"\U0001f600"), U'\U0001f600');
}

TEST(HexEscapeTest, HasTwoLowerCaseDigits) {
  std::string out = "a";
  // 0x0a needs its leading zero kept, and the text already in the string must stay.
  AppendHexEscape(out, 0x0a);
  AppendHexEscape(out, 0xfe);
  EXPECT_EQ(out, "a\\x0a\\xfe");
}

}  // namespace
