// What the preview hands the terminal: valid UTF-8 as it is, every control byte and
// every byte outside valid UTF-8 as a visible escape.
#include "guess/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// One row of the preview tables, built by aggregate initialisation, so the values in each row
// follow the order of these fields. The two defaulted fields stand last, which lets a UTF-8 row
// end at the expected text.
struct PreviewCase {
  const char* name;
  // Held as a std::string because the bytes may include NUL. A row with one gives a length or uses
  // the s suffix; a plain literal would end at its first NUL.
  std::string text;
  // Added to each byte before decoding, wrapping at 256: 0xff with a shift of 2 becomes 0x01,
  // which is then shown as an escape.
  int shift;
  // The limit on characters taken from the text, not on the length of what is shown: with 2, the
  // bytes 01 02 03 give two escapes, eight characters of output.
  std::size_t characters;
  std::string shown;
  const char* encoding = "UTF-8";
  // The byte value that loading took out, which decoding may put back. In the row with 0x04 and
  // shift -6, the bytes 2a 36 become 24 30; with 04 put back after each they read as U+0424 and
  // U+0430, the first two letters.
  unsigned char lost = '\n';  // in the shifted text
};

// Looks up a row's encoding. A misspelt name must fail the test yet still yield a reference, so
// the failure is recorded with ADD_FAILURE, which does not return as the fatal macros do, and
// UTF-8 stands in.
const Encoding& Named(std::string_view name) {
  const Encoding* const encoding = EncodingNamed(name);
  if (encoding == nullptr) {
    ADD_FAILURE() << "no encoding is named " << name;
    return Utf8Encoding();
  }
  return *encoding;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PreviewCase. Failures then print the row's name.
void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest accepts only letters, digits and underscores here, and wants names unique within one
// instantiation. So two rows of one table must differ in more than punctuation, while "C1 control"
// may stand in both tables, whose prefixes differ.
std::string PreviewCaseName(const testing::TestParamInfo<PreviewCase>& test) {
  std::string name = test.param.name;
  for (char& c : name) {
    // The cast matters where char is signed: std::isalnum is undefined for negative values other
    // than EOF.
    c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

class PreviewTest : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewTest, ShowsTheShiftedTextSafely) {
  const PreviewCase& c = GetParam();
  EXPECT_EQ(Preview(c.text, c.shift, Named(c.encoding), c.lost, c.characters), c.shown);
}

// The C1 row splits its literal because a hex escape takes every hex digit that follows, so 31
// would join \x9b. Several rows sit at the edge of a rule: c2 a0 is U+00A0, just past the C1
// controls, and f4 90 80 80 would decode to U+110000, one past the last code point. In the ESC
// rows the byte that breaks a sequence is escaped itself, and the text after it stays readable.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewTest,
    testing::Values(
        PreviewCase{"plain", "abc", 0, 60, "abc"}, PreviewCase{"shifted", "abc", 1, 60, "bcd"},
        PreviewCase{"shifted past 255", "\xff", 2, 60, "\\x01"},
        PreviewCase{"control bytes", std::string("a\tb\nc\0d", 7), 0, 60, "a\\x09b\\x0ac\\x00d"},
        PreviewCase{"escape sequence", "\x1b[2J\x1b]0;title\x07", 0, 60,
                    "\\x1b[2J\\x1b]0;title\\x07"},
        PreviewCase{"delete", "a\x7f", 0, 60, "a\\x7f"},
        PreviewCase{"backslash", "a\\x41", 0, 60, "a\\\\x41"},
        PreviewCase{"two-byte", "Grüße", 0, 60, "Grüße"},
        PreviewCase{"Cyrillic", "Привет", 0, 60, "Привет"},
        PreviewCase{"three-byte", "\xe2\x82\xac", 0, 60, "\xe2\x82\xac"},
        PreviewCase{"four-byte", "\xf0\x9f\x98\x80", 0, 60, "\xf0\x9f\x98\x80"},
        PreviewCase{"C1 control",
                    "\xc2\x9b"
                    "31m",
                    0, 60, "\\xc2\\x9b31m"},
        PreviewCase{"no-break space is not a control", "\xc2\xa0", 0, 60, "\xc2\xa0"},
        // Either would reorder the tab-separated fields after the preview.
        PreviewCase{"right-to-left override", "a\xe2\x80\xaez", 0, 60, "a\\xe2\\x80\\xaez"},
        PreviewCase{"first isolate", "\xe2\x81\xa6", 0, 60, "\\xe2\\x81\\xa6"},
        PreviewCase{"lone continuation", "a\x80z", 0, 60, "a\\x80z"},
        PreviewCase{"overlong slash", "\xc0\xaf", 0, 60, "\\xc0\\xaf"},
        PreviewCase{"overlong three-byte", "\xe0\x80\xaf", 0, 60, "\\xe0\\x80\\xaf"},
        PreviewCase{"surrogate", "\xed\xa0\x80", 0, 60, "\\xed\\xa0\\x80"},
        PreviewCase{"past U+10FFFF", "\xf4\x90\x80\x80", 0, 60, "\\xf4\\x90\\x80\\x80"},
        PreviewCase{"lead past F4", "\xf5\x80\x80\x80", 0, 60, "\\xf5\\x80\\x80\\x80"},
        PreviewCase{"overlong four-byte", "\xf0\x80\x80\x9b", 0, 60, "\\xf0\\x80\\x80\\x9b"},
        PreviewCase{"ESC as the third byte", "\xe2\x82\x1b[2J", 0, 60, "\\xe2\\x82\\x1b[2J"},
        PreviewCase{"ESC as the fourth byte", "\xf0\x9f\x98\x1b[2J", 0, 60,
                    "\\xf0\\x9f\\x98\\x1b[2J"},
        PreviewCase{"third byte past the continuations", "\xe2\x82\xc0", 0, 60, "\\xe2\\x82\\xc0"},
        PreviewCase{"cut short at the end", "ab\xe2\x82", 0, 60, "ab\\xe2\\x82"},
        PreviewCase{"cut short by a letter", "\xe2x", 0, 60, "\\xe2x"},
        PreviewCase{"limit counts characters", "ääääb", 0, 4, "ääää"},
        PreviewCase{"limit counts an escape as one", "\x01\x02\x03", 0, 2, "\\x01\\x02"},
        PreviewCase{"empty", "", 5, 60, ""}),
    PreviewCaseName);

// A text in another encoding is shown in UTF-8, and what is escaped shows the bytes of
// the text it was read from.
INSTANTIATE_TEST_SUITE_P(
    OtherEncodings, PreviewTest,
    testing::Values(
        PreviewCase{"code page", "\xcf\xf0\xe8\xe2\xe5\xf2", 0, 60, "Привет", "windows-1251"},
        PreviewCase{"code page shifted", "\xca\xeb\xe3\xdd\xe0\xed", 5, 60, "Привет",
                    "windows-1251"},
        PreviewCase{"undefined byte", "a\x98z", 0, 60, "a\\x98z", "windows-1251"},
        PreviewCase{"C1 control", "\x85\xe9", 0, 60, "\\x85é", "ISO-8859-1"},
        PreviewCase{"escape sequence and backslash", "\x1b[2J\\\xc1", 0, 60, "\\x1b[2J\\\\а",
                    "KOI8-R"},
        PreviewCase{"limit counts characters of a code page", "\xe0\xe0\xe0", 0, 2, "аа",
                    "windows-1251"},
        PreviewCase{"UTF-16 without its byte-order mark", "\xff\xfeH\0i\0"s, 0, 60, "Hi",
                    "UTF-16LE"},
        PreviewCase{"UTF-16 shifted", "\x02\x01K\x03l\x03"s, -3, 60, "Hi", "UTF-16LE"},
        // "Файл не найден" under the shift that made 0x04, the high byte of every
        // Cyrillic letter, a line end, which loading took out: read as the guess reads it.
        PreviewCase{"UTF-16 letters that lost their high byte",
                    "\x2a\x36\x3f\x41\x26\x06\x43\x3b\x26\x06\x43\x36\x3f\x3a\x3b\x43"s, -6, 60,
                    "Файл не найден", "UTF-16LE", 0x04},
        PreviewCase{"UTF-16 control as its two bytes", "\0a\0\x1b\0["s, 0, 60, "a\\x00\\x1b[",
                    "UTF-16BE", 0x80},
        PreviewCase{"UTF-16 right-to-left mark", "\x0f\x20!\0"s, 0, 60, "\\x0f\\x20!", "UTF-16LE"},
        PreviewCase{"UTF-16 backslash", "\\\0\\\0"s, 0, 60, "\\\\\\\\", "UTF-16LE"},
        // With LF lost, the high byte of Gurmukhi, these read better as its letters:
        // no byte is lost here.
        PreviewCase{"UTF-16 lone surrogate and odd last byte", "\x3d\xd8!"s, 0, 60,
                    "\\x3d\\xd8\\x21", "UTF-16LE", 0x80},
        PreviewCase{"UTF-16 byte put back", "a\0\r\0\0b\0"s, 0, 60, "a\\x0d\\x00\\x0a\\x00b",
                    "UTF-16LE", '\n'},
        PreviewCase{"UTF-16 limit counts a surrogate pair as one",
                    "\x3d\xd8\x00\xde"
                    "a\0b\0"s,
                    0, 2,
                    "\xf0\x9f\x98\x80"
                    "a",
                    "UTF-16LE"}),
    PreviewCaseName);

// The input is longer than the 60 characters the previews allow, and its only control byte comes
// last, so a cut anywhere would show in the result.
TEST(EscapedTest, ShowsAllOfItsInput) {
  const std::string long_name(100, 'n');
  EXPECT_EQ(Escaped(long_name + "\x1b"), long_name + "\\x1b");
}

// A decoded text on a terminal, written a block at a time: tab and LF as they are, and a
// character cut by the end of a block held back whole, never escaped, until the next.
struct TerminalCase {
  const char* name;
  // In order of arrival; the final one is passed as the last, after which no byte can complete a
  // character.
  std::vector<std::string> blocks;
  std::string shown;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalTest : public testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTest, ShowsTheTextAsTheBlocksArrive) {
  // Carries the undecided tail from one call to the next, while the output below grows by
  // appending.
  std::string held;
  std::string shown;
  for (std::size_t i = 0; i < GetParam().blocks.size(); ++i) {
    // New bytes go behind those held back, so a cut character becomes whole again: after "a\xd0"
    // only d0 is held, and the next block makes it d0 b6 followed by z.
    held += GetParam().blocks[i];
    const bool last = i + 1 == GetParam().blocks.size();
    const std::size_t kept = AppendForTerminal(shown, held, last);
    // Bytes may be held back only while more can come; at the last block an unfinished character
    // has to be written out as escapes.
    EXPECT_TRUE(kept == 0 || !last);
    // The returned count is measured from the end, so everything before those bytes has been shown
    // and is dropped. A count of 0 empties the buffer.
    held.erase(0, held.size() - kept);
  }
  EXPECT_EQ(shown, GetParam().shown);
}

// A cut must not hide what has to be escaped: e2 80 could still begin a harmless character, and
// only ae in the next block makes it U+202E, whose three bytes are then all escaped.
INSTANTIATE_TEST_SUITE_P(
    Blocks, TerminalTest,
    testing::Values(
        TerminalCase{"tab and LF as they are, CR escaped", {"a\tb\r\nc"}, "a\tb\\x0d\nc"},
        TerminalCase{"escape sequence", {"\x1b[2J"}, "\\x1b[2J"},
        TerminalCase{"two-byte character cut", {"a\xd0", "\xb6z"}, "a\xd0\xb6z"},
        TerminalCase{
            "four-byte character cut twice", {"\xf0\x9f", "\x98", "\x80"}, "\xf0\x9f\x98\x80"},
        TerminalCase{
            "three-byte lead of a surrogate is no start", {"\xed\xa0", "\x80"}, "\\xed\\xa0\\x80"},
        TerminalCase{"lead at the very end", {"ab\xc3"}, "ab\\xc3"},
        TerminalCase{"lead before a letter", {"\xc3", "x"}, "\\xc3x"},
        TerminalCase{"C1 control cut", {"\xc2", "\x9b"}, "\\xc2\\x9b"},
        TerminalCase{"bidirectional control cut", {"\xe2\x80", "\xae"}, "\\xe2\\x80\\xae"}),
    [](const testing::TestParamInfo<TerminalCase>& test) {
      std::string name = test.param.name;
      // Each character is replaced singly, so the comma and space in "are, CR" become two
      // underscores.
      for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

}  // namespace
