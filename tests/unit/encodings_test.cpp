// How the guess reads a text in each encoding it knows: the code pages as Python's
// codecs read them, UTF-16 in both byte orders, and UTF-16 that loading took a byte out
// of wherever it stood.
#include "guess/encodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Turns the pointer lookup into a reference, so tests can use the result without a null check. A
// fatal GoogleTest assertion cannot stand in a function that returns a value, so an unknown name
// is recorded with ADD_FAILURE, which marks the test failed but does not leave the function.
const Encoding& Named(std::string_view name) {
  const Encoding* const encoding = EncodingNamed(name);
  if (encoding == nullptr) {
    ADD_FAILURE() << "no encoding is named " << name;
    // The reference still has to name a real entry. Any reading made with it belongs to a test
    // already marked as failed.
    return Utf8Encoding();
  }
  return *encoding;
}

// Starts from an empty string, so the result is just what AppendAsUtf8 appends for these bytes.
// `lost` is the byte that loading is taken to have removed from the text.
std::string Read(const Encoding& encoding, std::string_view bytes, unsigned char lost) {
  std::string read;
  AppendAsUtf8(encoding, bytes, lost, read);
  return read;
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, and
// refuses duplicates within one instantiation. "UTF-8 copied as it is" becomes
// "UTF_8_copied_as_it_is", so two cases whose names differ only in punctuation would clash.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& test) {
  std::string name = test.param.name;
  for (char& c : name) {
    // isalnum is defined only for EOF and the values of an unsigned char. Where char is signed, a
    // byte above 0x7f would reach it as a negative number without the cast.
    c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

// Compares the whole list in sequence, so an encoding that is added, dropped, renamed or moved
// fails here until the expected list is changed with it.
TEST(EncodingsTest, NamesInTheOrderThatBreaksTies) {
  std::vector<std::string> names;
  for (const Encoding& encoding : Encodings()) {
    names.emplace_back(encoding.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-1", "windows-1252", "ISO-8859-2",
                       "windows-1250", "windows-1254", "windows-1251", "KOI8-R", "KOI8-U",
                       "ISO-8859-5", "CP866", "ISO-8859-7", "windows-1253", "CP437", "CP850"}));
  // Compares addresses, not contents: Utf8Encoding() has to refer to the table's own first entry,
  // and an equal copy elsewhere would fail.
  EXPECT_EQ(&Utf8Encoding(), &Encodings().front());
}

// The bytes are what Python's codec of that name makes of the text.
struct ReadCase {
  // Becomes the test's name through CaseName, so it must stay unique within its instantiation
  // after punctuation is replaced.
  const char* name;
  const char* encoding;
  // A std::string, so that it can hold zero bytes. Literals with zeros inside need the `s` suffix,
  // because construction from a plain literal would stop at the first one.
  std::string bytes;
  // Outside the case that copies UTF-8 unchanged, the byte 0xff marks what could not be read, such
  // as an undefined byte or a lone surrogate. Valid UTF-8 never contains it, so it cannot be
  // confused with a character.
  std::string read;  // in UTF-8
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class EncodingReadTest : public testing::TestWithParam<ReadCase> {};

// Runs for the code pages and for whole UTF-16 texts alike. No UTF-16 case contains the byte 0x0a,
// so passing '\n' as lost also checks that nothing is put back into a text that is complete.
TEST_P(EncodingReadTest, GivesTheTextInUtf8) {
  EXPECT_EQ(Read(Named(GetParam().encoding), GetParam().bytes, '\n'), GetParam().read);
}

// Some literals are split because a hex escape takes in every hex digit that follows: "\xdfe"
// would be one escape that is out of range, not 0xdf and the letter e. Undefined and control bytes
// are kept apart: 0x81 in windows-1252 gives 0xff, while 0x85 in ISO-8859-1 is a defined control
// and gives its UTF-8 form, 0xc2 0x85.
INSTANTIATE_TEST_SUITE_P(
    CodePages, EncodingReadTest,
    testing::Values(
        ReadCase{"German and French in ISO-8859-1", "ISO-8859-1",
                 "Gr\xfc\xdf"
                 "e, fa\xe7"
                 "ade, \xd8re",
                 "Grüße, façade, Øre"},
        ReadCase{"quotes, dashes and signs in windows-1252", "windows-1252",
                 "\x84Gr\xfc\xdf"
                 "e\x93 \x96 \x9cuvre, 5 \x80",
                 "„Grüße“ – œuvre, 5 €"},
        ReadCase{"Czech in ISO-8859-2", "ISO-8859-2",
                 "P\xf8\xedli\xb9 \xbelu\xbbou\xe8k\xfd k\xf9\xf2", "Příliš žluťoučký kůň"},
        ReadCase{"Polish in windows-1250", "windows-1250",
                 "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1", "Zażółć gęślą jaźń"},
        ReadCase{"Turkish in windows-1254", "windows-1254",
                 "I\xf0"
                 "d\xfdr'da \xfe\xfdk \xddstanbul",
                 "Iğdır'da şık İstanbul"},
        ReadCase{"Russian in windows-1251", "windows-1251",
                 "\xd1\xfa\xe5\xf8\xfc \xe6\xe5 \xe5\xf9\xb8 \xe1\xf3\xeb\xee\xea",
                 "Съешь же ещё булок"},
        ReadCase{"Russian in KOI8-R", "KOI8-R",
                 "\xf3\xdf\xc5\xdb\xd8 \xd6\xc5 \xc5\xdd\xa3 \xc2\xd5\xcc\xcf\xcb",
                 "Съешь же ещё булок"},
        ReadCase{"Ukrainian in KOI8-U", "KOI8-U",
                 "\xb7\xd6\xc1\xcb \xad\xc1\xce\xcf\xcb, \xa4 \xdd\xc5", "Їжак ґанок, є ще"},
        ReadCase{"Russian in ISO-8859-5", "ISO-8859-5",
                 "\xc1\xea\xd5\xe8\xec \xd6\xd5 \xd5\xe9\xf1 \xd1\xe3\xdb\xde\xda",
                 "Съешь же ещё булок"},
        ReadCase{"Russian in CP866", "CP866",
                 "\x91\xea\xa5\xe8\xec \xa6\xa5 \xa5\xe9\xf1 \xa1\xe3\xab\xae\xaa",
                 "Съешь же ещё булок"},
        ReadCase{"Greek in ISO-8859-7", "ISO-8859-7",
                 "\xce\xe5\xf3\xea\xe5\xf0\xdc\xe6\xf9 \xf4\xe7\xed "
                 "\xf8\xf5\xf7\xef\xf6\xe8\xfc\xf1\xe1 \xb6\xf1\xf4\xe1",
                 "Ξεσκεπάζω την ψυχοφθόρα Άρτα"},
        ReadCase{"Greek in windows-1253", "windows-1253",
                 "\xce\xe5\xf3\xea\xe5\xf0\xdc\xe6\xf9 \xf4\xe7\xed \xa2\xf1\xf4\xe1",
                 "Ξεσκεπάζω την Άρτα"},
        ReadCase{"German in CP437", "CP437",
                 "Gr\x81\xe1"
                 "e, \x92re \xab \xb0",
                 "Grüße, Ære ½ ░"},
        ReadCase{"French in CP850", "CP850",
                 "fa\x87"
                 "ade, \x9dre \xb8",
                 "façade, Øre ©"},
        // What a code page leaves undefined, the scoring must not take for a letter.
        ReadCase{"undefined in windows-1252", "windows-1252",
                 "a\x81\x8d\x8f\x90\x9d"
                 "b",
                 "a\xff\xff\xff\xff\xff"
                 "b"},
        ReadCase{"undefined in windows-1251", "windows-1251", "\x98", "\xff"},
        ReadCase{"undefined in windows-1253", "windows-1253", "\xaa\xd2\xff", "\xff\xff\xff"},
        ReadCase{"undefined in ISO-8859-7", "ISO-8859-7", "\xae\xd2\xff", "\xff\xff\xff"},
        ReadCase{"C1 controls of ISO-8859-1", "ISO-8859-1", "\x85", "\xc2\x85"},
        ReadCase{"UTF-8 copied as it is", "UTF-8", "\xef\xbb\xbfGr\xc3\xbc\xc3\x9f\xff",
                 "\xef\xbb\xbfGr\xc3\xbc\xc3\x9f\xff"}),
    CaseName<ReadCase>);

// Text in UTF-16, as `lost` being a byte the text does not hold.
INSTANTIATE_TEST_SUITE_P(
    Utf16, EncodingReadTest,
    testing::Values(
        ReadCase{"little-endian with its byte-order mark", "UTF-16LE", "\xff\xfeH\0i\0"s, "Hi"},
        ReadCase{"big-endian with its byte-order mark", "UTF-16BE", "\xfe\xff\0H\0i"s, "Hi"},
        ReadCase{"little-endian without a byte-order mark", "UTF-16LE", "H\0i\0"s, "Hi"},
        ReadCase{"big-endian without a byte-order mark", "UTF-16BE", "\0H\0i"s, "Hi"},
        ReadCase{"byte-order mark past the start", "UTF-16LE", "H\0\xff\xfe"s, "H\xef\xbb\xbf"},
        ReadCase{"Cyrillic", "UTF-16LE", "\x1f\x04\x40\x04\x38\x04"s, "При"},
        ReadCase{"Chinese", "UTF-16BE", "\x4e\x2d\x65\x87\x4e\x2d"s, "中文中"},
        ReadCase{"surrogate pair, little-endian", "UTF-16LE", "\x3d\xd8\x00\xde"s,
                 "\xf0\x9f\x98\x80"},
        ReadCase{"surrogate pair, big-endian", "UTF-16BE", "\xd8\x3d\xde\x00"s, "\xf0\x9f\x98\x80"},
        ReadCase{"lone high surrogate", "UTF-16LE",
                 "\x3d\xd8"s
                 "a\0"s,
                 "\xff"
                 "a"},
        ReadCase{"lone low surrogate", "UTF-16BE", "\xde\x00\0a"s,
                 "\xff"
                 "a"},
        ReadCase{"high surrogate at the end", "UTF-16LE", "a\0\x3d\xd8"s, "a\xff"},
        ReadCase{"odd last byte", "UTF-16LE", "H\0i\0!"s, "Hi\xff"},
        // A letter like Ukrainian Є, 0x0404, whose bytes are both the script's, is read
        // as it is when the text goes on in step after it.
        ReadCase{"Cyrillic letter of two alike bytes", "UTF-16BE",
                 "\x04\x32\x04\x04\x04\x32\x04\x04"s, "вЄвЄ"}),
    CaseName<ReadCase>);

// A text in UTF-16 from which loading took every `lost` byte out.
struct LostCase {
  // Unique only within its own instantiation: "a letter" stands in both lists, and the prefixes
  // Latin and NotLatin keep the two tests apart.
  const char* name;
  // Has to name one of the two UTF-16 encodings, since the test writes big-endian bytes for
  // anything that is not little-endian.
  const char* encoding;
  // The text before the loss. The test makes its bytes from these units, without adding a
  // byte-order mark.
  std::u16string text;
  // Removed wherever it occurs, as the low or the high half of a unit. In the "nothing from" cases
  // the text does not hold it, so the bytes stay whole.
  unsigned char lost;
  // The full text, lost characters included, spelled out as its own literal so that the
  // expectation does not depend on the Utf16 helper.
  std::string read;  // in UTF-8
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }

// Writes each unit as two bytes in the order asked for. Cyrillic о, 0x043e, has the low half 0x3e
// and the high half 0x04, giving 3e 04 in little-endian and 04 3e in big-endian. A surrogate pair
// would already arrive as two units and keep their order.
std::string Utf16(std::u16string_view text, bool littleEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const auto low = static_cast<char>(unit & 0xff);
    const auto high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? low : high;
    bytes += littleEndian ? high : low;
  }
  return bytes;
}

class LostByteTest : public testing::TestWithParam<LostCase> {};

// Plays the part of loading: it encodes the whole text, strips the lost byte and expects the
// reader to restore it. "Come" in little-endian is 43 00 6f 00 6d 00 65 00; without 'e', 0x65, it
// ends in 6d 00 00, and the last zero alone must be read as the missing letter.
TEST_P(LostByteTest, ComesBackWhole) {
  const LostCase& c = GetParam();
  const Encoding& encoding = Named(c.encoding);
  std::string bytes = Utf16(c.text, encoding.kind == EncodingKind::kUtf16Le);
  // Both sides of the comparison have to be char. Where char is signed, 0xb1 is stored as -79 and
  // would never equal the unsigned 177, so nothing would be erased.
  std::erase(bytes, static_cast<char>(c.lost));
  EXPECT_EQ(Read(encoding, bytes, c.lost), c.read);
}

// Each lost low byte leaves its high byte alone, which puts the later pairs out of step. The two
// l's of "Tell" leave two zeros in a row, and each stands for one letter. The Polish text has no
// plain z: the byte 0x7a is the low half of ź, 0x017a, so what stays behind is 0x01, not a zero.
INSTANTIATE_TEST_SUITE_P(
    Latin, LostByteTest,
    testing::Values(LostCase{"LFs of CR LF", "UTF-16LE", u"Dear Anna,\r\nthe keys are here.\r\nBye",
                             '\n', "Dear Anna,\r\nthe keys are here.\r\nBye"},
                    LostCase{"a letter", "UTF-16LE", u"The meeting is moved; see you there, Anna.",
                             'e', "The meeting is moved; see you there, Anna."},
                    LostCase{"a doubled letter", "UTF-16LE", u"Tell all small folk", 'l',
                             "Tell all small folk"},
                    LostCase{"spaces, big-endian", "UTF-16BE",
                             u"Dear Anna, the keys are under the mat.", ' ',
                             "Dear Anna, the keys are under the mat."},
                    LostCase{"a letter at the very end", "UTF-16LE", u"Come", 'e', "Come"},
                    LostCase{"a letter of Latin Extended", "UTF-16LE", u"Zażółć gęślą jaźń", 'z',
                             "Zażółć gęślą jaźń"}),
    CaseName<LostCase>);

// Here either half may go missing. Losing 0x3e leaves the 0x04 of each о, while losing 0x00 leaves
// only the low byte of a space or sign among whole Cyrillic units. "он" begins with the loss, as
// 04 3d 04, so plain pairing would be wrong from the first byte.
INSTANTIATE_TEST_SUITE_P(
    NotLatin, LostByteTest,
    testing::Values(LostCase{"a letter", "UTF-16LE", u"Хорошо, что он пришёл домой.", 0x3e,
                             "Хорошо, что он пришёл домой."},
                    LostCase{"a letter, big-endian", "UTF-16BE", u"Хорошо, что он пришёл домой.",
                             0x3e, "Хорошо, что он пришёл домой."},
                    LostCase{"the first letter", "UTF-16LE", u"он пришёл", 0x3e, "он пришёл"},
                    LostCase{"the high byte of spaces and signs", "UTF-16LE",
                             u"Привет, мир! Как дела?", 0x00, "Привет, мир! Как дела?"},
                    LostCase{"the high byte of spaces and signs, big-endian", "UTF-16BE",
                             u"Привет, мир! Как дела?", 0x00, "Привет, мир! Как дела?"},
                    LostCase{"LFs", "UTF-16LE", u"Строка\nещё одна\n", '\n', "Строка\nещё одна\n"},
                    LostCase{"a Greek letter, big-endian", "UTF-16BE", u"Καλημέρα κόσμε", 0xb1,
                             "Καλημέρα κόσμε"},
                    // Texts that lost nothing read as they are, though `lost` put back would
                    // make a unit of their script or of Latin: 0x00 beside any byte of Chinese,
                    // 0x03 after 0x7A7A, whose bytes are alike, and 0x01 before a byte of ’.
                    LostCase{"nothing from Chinese", "UTF-16LE", u"中文字符串，没有空格。", 0x00,
                             "中文字符串，没有空格。"},
                    LostCase{"nothing from Chinese, big-endian", "UTF-16BE",
                             u"中文字符串，没有空格。", 0x03, "中文字符串，没有空格。"},
                    LostCase{"nothing from Russian", "UTF-16LE", u"Привет, мир", '\n',
                             "Привет, мир"},
                    // Chinese and Korean characters share no high byte: each is in step
                    // after another, whatever its high byte, and an LF put back between
                    // them would make another.
                    LostCase{"nothing from Chinese, an LF", "UTF-16LE",
                             u"阻止从栈中删除目录时通常的", '\n', "阻止从栈中删除目录时通常的"},
                    LostCase{"nothing from Korean, an LF", "UTF-16BE", u"파일을 열 수 없습니다",
                             '\n', "파일을 열 수 없습니다"},
                    LostCase{"nothing from English with a curly quote", "UTF-16LE", u"don’t go",
                             0x01, "don’t go"}),
    CaseName<LostCase>);

struct CapitalCase {
  const char* encoding;
  // A single byte in the given encoding, not a code point: 0xc1 is а in KOI8-R but Α in
  // ISO-8859-7.
  unsigned char byte;
  // True only when the byte is a capital letter and the byte 32 higher is the same letter in
  // small.
  bool smallAbove;
};

// The cast makes the stream print a number; an unsigned char would be written as a raw character.
// The KOI8-R case prints as "KOI8-R 193".
void PrintTo(const CapitalCase& c, std::ostream* out) {
  *out << c.encoding << " " << static_cast<int>(c.byte);
}

class SmallLetterAboveTest : public testing::TestWithParam<CapitalCase> {};

TEST_P(SmallLetterAboveTest, KnowsTheSmallLetter32Above) {
  EXPECT_EQ(HasSmallLetter32Above(Named(GetParam().encoding), GetParam().byte),
            GetParam().smallAbove);
}

// Covers what an offset of 32 can meet. In windows-1252, É at 0xc9 has é at 0xe9, but × at 0xd7
// meets ÷ at 0xf7, and neither is a letter. KOI8-R puts the small letters first, so 0xc1 is
// already small. CP866 breaks its alphabet: А at 0x80 has а at 0xa0, but 32 above Р at 0x90 is a
// block sign at 0xb0. There is no name generator, so GoogleTest numbers these cases and PrintTo
// tells which one failed.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SmallLetterAboveTest,
    testing::Values(CapitalCase{"UTF-8", 'A', true}, CapitalCase{"UTF-8", 'Z', true},
                    CapitalCase{"UTF-8", 'a', false}, CapitalCase{"UTF-8", '@', false},
                    CapitalCase{"UTF-8", 0xc3, false}, CapitalCase{"UTF-16LE", 'A', false},
                    CapitalCase{"windows-1252", 'Q', true},
                    CapitalCase{"windows-1252", 0xc9, true},   // É, é
                    CapitalCase{"windows-1252", 0xd7, false},  // ×, ÷
                    CapitalCase{"windows-1251", 0xc0, true},   // А, а
                    CapitalCase{"windows-1251", 0xdf, true},   // Я, я
                    CapitalCase{"KOI8-R", 0xc1, false},        // а, then А
                    CapitalCase{"CP866", 0x80, true},          // А, а
                    CapitalCase{"CP866", 0x90, false},         // Р, then ░
                    CapitalCase{"ISO-8859-7", 0xc1, true}));   // Α, α

}  // namespace
