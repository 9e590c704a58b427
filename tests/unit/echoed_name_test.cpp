// How a name the dialogue was given is shown: what could drive a terminal escaped,
// nothing else.
#include "quillrot/echoed_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EchoCase {
  // Becomes the last part of the test's name through the lambda below, so it must be unique and
  // hold only letters, digits and underscores.
  const char* what;
  // A std::string rather than a char pointer, so that a name can hold a NUL byte.
  std::string name;
  std::string shown;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.what; }

class EchoedNameTest : public testing::TestWithParam<EchoCase> {};

TEST_P(EchoedNameTest, ShowsControlBytesEscaped) {
  EXPECT_EQ(EchoedName(GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EchoedNameTest,
    testing::Values(EchoCase{"Ordinary", "my notes.txt", "my notes.txt"}, EchoCase{"Empty", "", ""},
                    EchoCase{"ArrowKey", "in\x1b[A.txt", "in\\x1b[A.txt"},
                    EchoCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
                    EchoCase{"Tab", "a\tb", "a\\x09b"},
                    EchoCase{"LineEnds", "a\r\nb", "a\\x0d\\x0ab"},
                    EchoCase{"LastControlByte", "\x1f", "\\x1f"},
                    EchoCase{"Del", "a\x7f", "a\\x7f"}, EchoCase{"PrintableEdges", " ~", " ~"},
                    EchoCase{"BackslashPath", "C:\\texts\\x41.txt", "C:\\texts\\x41.txt"},
                    EchoCase{"Latin1Byte", "caf\xe9.txt", "caf\xe9.txt"},
                    EchoCase{"Utf8",
                             "gr\xc3\xbc\xc3\x9f"
                             "e.txt",
                             "gr\xc3\xbc\xc3\x9f"
                             "e.txt"},
                    // As 8-bit codes, 0x80 to 0x9f are the C1 controls: 0x9b starts a
                    // sequence as ESC [ does.
                    EchoCase{"HighBytes", "\x7f\x80\x9b\x9f\xa0\xff",
                             "\\x7f\\x80\\x9b\\x9f\xa0\xff"},
                    EchoCase{"C1ControlInUtf8",
                             "a\xc2\x9b"
                             "31mb",
                             "a\\xc2\\x9b31mb"},
                    EchoCase{"NoBreakSpaceInUtf8", "a\xc2\xa0", "a\xc2\xa0"},
                    // Reorders the rest of the line on a terminal that honours it.
                    EchoCase{"RightToLeftOverride",
                             "txt.\xe2\x80\xae"
                             "exe",
                             "txt.\\xe2\\x80\\xaeexe"},
                    EchoCase{"ArabicLetterMark", "\xd8\x9c", "\\xd8\\x9c"},
                    EchoCase{"PopDirectionalIsolate", "\xe2\x81\xa9", "\\xe2\\x81\\xa9"},
                    EchoCase{"NarrowNoBreakSpaceAfterTheOverrides", "\xe2\x80\xaf", "\xe2\x80\xaf"},
                    // A lead byte without its continuation is a byte of a code page.
                    EchoCase{"CutCharacterBeforeAControlByte", "\xe2\x80\x1b", "\xe2\\x80\\x1b"}),
    [](const testing::TestParamInfo<EchoCase>& test) { return test.param.what; });

}  // namespace
