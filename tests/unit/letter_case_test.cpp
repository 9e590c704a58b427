// Texts in capitals alone read in small letters: which texts count as such, and the
// small letters of each alphabet the guess folds.
#include "guess/letter_case.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each row pairs a text with what InSmallLetters must give back for it, and a single parameterised
// test compares the two. Capitals of several alphabets have to be folded, while a small letter
// anywhere, a lone capital or a text without letters has to give no result.
struct CaseCase {
  const char* name;
  const char* text;
  // std::nullopt means that no folded text may come back, which differs from getting the text back
  // unchanged.
  std::optional<std::string> small;
};

void PrintTo(const CaseCase& c, std::ostream* out) { *out << c.name; }

class InSmallLettersTest : public testing::TestWithParam<CaseCase> {};

TEST_P(InSmallLettersTest, FoldsOnlyTextsInCapitals) {
  EXPECT_EQ(InSmallLetters(GetParam().text), GetParam().small);
}

// The Latin-1 row keeps × (U+00D7), which lies among the capitals À to Þ. In InvalidBytesStay no
// continuation follows 0xd0, so 0x41 is folded as an ordinary A.
INSTANTIATE_TEST_SUITE_P(
    Texts, InSmallLettersTest,
    testing::Values(CaseCase{"Ascii", "NO SUCH FILE, 404!", "no such file, 404!"},
                    CaseCase{"Latin1", "ÄNDERUNG ÜBER ÀÞ ×", "änderung über àþ ×"},
                    CaseCase{"Cyrillic", "ЁЖИК, ПРИВЕТ ЯЩЁЁ", "ёжик, привет ящёё"},
                    CaseCase{"CyrillicBeyondRussian", "ЇЄЎЂ", "їєўђ"},
                    CaseCase{"LastCapitalBeyondRussian", "ЏАК", "џак"},
                    CaseCase{"Greek", "ΑΡΧΕΙΟ ΠΩ", "αρχειο πω"},
                    CaseCase{"SharpSIsSmall", "STRAßE", std::nullopt},
                    CaseCase{"MixedCase", "Information", std::nullopt},
                    CaseCase{"SmallCyrillic", "ФАЙЛ файл", std::nullopt},
                    CaseCase{"SmallCyrillicPastPe", "ФАЙЛ сут", std::nullopt},
                    CaseCase{"SmallGreek", "ΑΡΧΕΙΟ ά", std::nullopt},
                    CaseCase{"OneCapital", "A 42", std::nullopt},
                    CaseCase{"NoLetters", "12345 !?", std::nullopt},
                    CaseCase{"OtherScriptsStay", "ABC 漢字", "abc 漢字"},
                    CaseCase{"InvalidBytesStay", "AB\xd0\x41\xff",
                             "ab\xd0"
                             "a\xff"},
                    CaseCase{"LeadCutByTheEnd", "AB\xd0", "ab\xd0"}),
    [](const testing::TestParamInfo<CaseCase>& c) { return std::string(c.param.name); });

}  // namespace
