// How a name the dialogue was given is shown: control bytes escaped, nothing else.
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

// The cases stand on both sides of each edge: 0x1f and 0x7f are escaped, 0x20, 0x7e and 0x80 are
// not. A backslash is not doubled, so a name that spells out \x41 is shown unchanged. The NUL case
// passes its length, 3, since the string would otherwise end after "a".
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
                    EchoCase{"HighBytes", "\x80\x9b\xff", "\x80\x9b\xff"}),
    [](const testing::TestParamInfo<EchoCase>& test) { return test.param.what; });

}  // namespace
