// A reading is the text under one shift, as the models read it: where loading took out
// every byte the file's shift had made an LF, the UTF-8 lead or continuation bytes
// that took are put back where they make characters again and that reads better, and
// a lost byte of any other kind leaves the text as it was loaded.
#include "guess/readings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "guess/encodings.h"

namespace {

using namespace std::string_literals;

// `text` as quillrot loads it after shifting it by `shift`: each byte raised, and
// every byte the shift made an LF taken out.
std::string Loaded(const std::string& text, int shift) {
  std::string loaded;
  for (const char byte : text) {
    const auto shifted = static_cast<char>(byte + shift);
    if (shifted != '\n') {
      loaded += shifted;
    }
  }
  return loaded;
}

struct LostCase {
  const char* name;
  std::string text;      // in UTF-8
  unsigned char lost;    // the byte of `text` the file's shift made an LF
  std::string expected;  // the reading under the shift that undoes the file's
};

class ReadingTest : public testing::TestWithParam<LostCase> {};

TEST_P(ReadingTest, PutsBackWhatLoadingTookOut) {
  const LostCase& c = GetParam();
  const int fileShift = ('\n' - c.lost) & 0xff;
  const int shift = (256 - fileShift) & 0xff;
  ASSERT_EQ(LostByte(shift), c.lost);
  EXPECT_EQ(Reading(Loaded(c.text, fileShift), shift, Utf8Encoding()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, ReadingTest,
    testing::Values(
        // Russian letters share the lead byte 0xD0 or 0xD1.
        LostCase{"LeadBytes", "при входе в дом", 0xd0, "при входе в дом"},
        // Georgian letters share the continuation byte 0x83 after their lead byte.
        LostCase{"ContinuationAfterLead", "გამარჯობა მსოფლიო", 0x83, "გამარჯობა მსოფლიო"},
        // で and です lose their last byte.
        LostCase{"ContinuationAtEnd", "日本語の文章です。これは本です。", 0xa7,
                 "日本語の文章です。これは本です。"},
        // Thai and Devanagari letters share their second byte, 0xB8 and 0xA4, which the
        // pooled pairs read as worth less than the broken characters without it.
        LostCase{"ThaiSecondByte", "การใส่ข้อมูลไม่ถูกต้อง", 0xb8, "การใส่ข้อมูลไม่ถูกต้อง"},
        LostCase{"DevanagariSecondByte", "फ़ाइल नहीं खोली जा सकी", 0xa4, "फ़ाइल नहीं खोली जा सकी"},
        // An ASCII byte cannot be told from the bytes about it: the text stays as loaded.
        LostCase{"AsciiStaysLost", "a dog, a cat", ' ', "adog,acat"},
        LostCase{"NothingLost", "plain", 0x01, "plain"}),
    [](const testing::TestParamInfo<LostCase>& test) { return std::string(test.param.name); });

TEST(ReadingTest, ReadsACodePageAsUtf8) {
  const Encoding* koi8 = EncodingNamed("KOI8-R");
  ASSERT_NE(koi8, nullptr);
  // "мир" in KOI8-R, shifted by 1 and read under -1 (255).
  EXPECT_EQ(Reading(Loaded("\xcd\xc9\xd2", 1), 255, *koi8), "мир");
}

// Where loading took out the high byte that every letter of a script shares in UTF-16,
// the text is read as one whose letters lost it, also after Latin letters.
struct Utf16LostCase {
  const char* name;
  std::string bytes;  // in the encoding
  const char* encoding;
  unsigned char lost;
  std::string expected;  // in UTF-8
};

class Utf16ReadingTest : public testing::TestWithParam<Utf16LostCase> {};

TEST_P(Utf16ReadingTest, PutsBackTheLettersHighByte) {
  const Utf16LostCase& c = GetParam();
  const int fileShift = ('\n' - c.lost) & 0xff;
  const int shift = (256 - fileShift) & 0xff;
  EXPECT_EQ(Reading(Loaded(c.bytes, fileShift), shift, *EncodingNamed(c.encoding)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cyrillic, Utf16ReadingTest,
                         testing::Values(
                             // "Файл не найден", "%s: нет"
                             Utf16LostCase{"LittleEndian",
                                           "$\x04"
                                           "0\x04"
                                           "9\x04"
                                           ";\x04"
                                           " \0"
                                           "=\x04"
                                           "5\x04"
                                           " \0"
                                           "=\x04"
                                           "0\x04"
                                           "9\x04"
                                           "4\x04"
                                           "5\x04"
                                           "=\x04"s,
                                           "UTF-16LE", 0x04, "Файл не найден"},
                             Utf16LostCase{"BigEndianAfterLatin",
                                           "\0%\0s\0:\0 \x04=\x04"
                                           "5\x04"
                                           "B"s,
                                           "UTF-16BE", 0x04, "%s: нет"}),
                         [](const testing::TestParamInfo<Utf16LostCase>& test) {
                           return std::string(test.param.name);
                         });

// A text in UTF-16 that lost a byte before its most telling stretch, and so reads out
// of step at first, keeps its reading among those kept for the models. Under 165 the
// high byte of the first character, 0x65 of 无, was lost.
TEST(OtherReadingsTest, KeepUtf16ThatLostAByteBeforeItsHead) {
  const std::u16string text =
      u"无法打开文件，请检查路径是否正确。磁碟空間不足，無法儲存檔案。請稍後再試。";
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xff);
    bytes += static_cast<char>(unit >> 8);
  }
  const int fileShift = 165;
  const int shift = 256 - fileShift;
  const std::vector<Scored> readings = OtherReadings(Loaded(bytes, fileShift));
  EXPECT_TRUE(std::any_of(readings.begin(), readings.end(), [&](const Scored& reading) {
    return reading.shift == shift && reading.encoding->kind == EncodingKind::kUtf16Le;
  }));
}

// The scores of all shifts by the diagonals of a dense table of pairs are those of
// each shift scored pair by pair, for a text of random bytes, whose pairs are nearly
// all held, and for one of a few pairs; with shifts that lose a lead byte among them.
class PooledPairScoresTest : public testing::TestWithParam<std::size_t> {};

TEST_P(PooledPairScoresTest, AreThoseOfEachShiftPairByPair) {
  std::mt19937_64 random(GetParam());
  std::vector<Score> counts(std::size_t{256} * 256);
  for (std::size_t i = 0; i < 2 * GetParam(); ++i) {
    counts[random() % GetParam() * 257 % counts.size()] += 1 + static_cast<Score>(random() % 9);
  }
  PairList pairs;
  for (std::size_t pair = 0; pair < counts.size(); ++pair) {
    if (counts[pair] > 0) {
      pairs.emplace_back(pair, counts[pair]);
    }
  }
  const std::array<Score, 256> all = PooledPairScores(pairs, 0xc3);
  for (int shift = 0; shift < kShifts; ++shift) {
    EXPECT_EQ(all[static_cast<std::size_t>(shift)],
              PairScore(pairs, 0xc3, shift, PooledByte, PooledPair))
        << "shift " << shift;
  }
}

// Drawn from this many different pairs: a few, and nearly all.
INSTANTIATE_TEST_SUITE_P(Texts, PooledPairScoresTest, testing::Values(300, 65536));

}  // namespace
