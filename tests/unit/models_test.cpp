// The models' look-up: a pair a model has a row for costs what the row says, any other
// the byte's own cost plus what its first byte leaves unseen; the models that fit a
// text's bytes are of its script; capitals are read as their small letters where that
// reads better; and a closer look at a reading never scores it worse than a quick one.
#include "guess/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace {

TEST(PairCostTest, TakesTheRowOrTheByteAndWhatItsFirstLeaves) {
  std::array<std::uint8_t, 256> bytes{};
  std::array<std::uint8_t, 256> unseen{};
  std::array<std::uint8_t, 256> rowOf{};
  rowOf.fill(255);
  std::array<std::uint8_t, 256> rows{};
  bytes['b'] = 40;
  unseen['x'] = 7;
  rowOf['a'] = 0;
  rows['b'] = 3;
  const LanguageModel model{"test", ModelKind::kAlphabetic, bytes, unseen, rowOf, rows, {}, {}};
  EXPECT_EQ(PairCost(model, 'a' << 8 | 'b'), 3);
  EXPECT_EQ(PairCost(model, 'x' << 8 | 'b'), 7 + 40);
}

// Byte counts of `text`, as ModelsForBytes takes them.
std::array<Score, 256> CountsOf(const std::string& text) {
  std::array<Score, 256> counts{};
  for (const char byte : text) {
    ++counts[static_cast<unsigned char>(byte)];
  }
  return counts;
}

struct FitCase {
  const char* name;
  std::string text;
  std::set<std::string> scriptsModels;  // the first model fitted is one of these
};

class ModelsForBytesTest : public testing::TestWithParam<FitCase> {};

TEST_P(ModelsForBytesTest, FitsAModelOfTheTextsScriptFirst) {
  const FitCase& c = GetParam();
  const Models models = ModelsForBytes(CountsOf(c.text), kModelsPerLongReading);
  ASSERT_NE(models[0], nullptr);
  EXPECT_TRUE(c.scriptsModels.contains(models[0]->name)) << models[0]->name;
  EXPECT_NE(models[kModelsPerLongReading - 1], nullptr);
  EXPECT_EQ(models[kModelsPerLongReading], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ModelsForBytesTest,
    testing::Values(FitCase{"Cyrillic",
                            "не удалось открыть файл для записи",
                            {"ru", "uk", "bg", "be", "sr", "mk"}},
                    FitCase{"Greek", "δεν είναι δυνατό το άνοιγμα του αρχείου", {"el"}},
                    FitCase{"Japanese", "ファイルを開けませんでした", {"ja"}},
                    FitCase{"Code", "if (fd < 0) { return -errno; }", {"code"}}),
    [](const testing::TestParamInfo<FitCase>& test) { return std::string(test.param.name); });

TEST(PooledScoreAsReadTest, ReadsCapitalsAsTheirSmallLettersWhereThatReadsBetter) {
  EXPECT_EQ(PooledScoreAsRead("CANNOT OPEN FILE"),
            PooledScore("cannot open file") + kInCapitalsCost);
  EXPECT_EQ(PooledScoreAsRead("cannot open file"), PooledScore("cannot open file"));
  EXPECT_EQ(PooledScoreAsRead("Z9"), PooledScore("Z9"));
}

TEST(BestTripleScoreTest, AQuickerLookNeverScoresBetterThanTheWholeOne) {
  for (const std::string text :
       {"cannot open file", "не удалось открыть", "ファイル", "x", "\xff\xfe\x01", "PATTERNS"}) {
    const Score whole = BestTripleScore(text, std::nullopt, Look::kWhole);
    EXPECT_GE(BestTripleScore(text, std::nullopt, Look::kSifting), whole) << text;
    EXPECT_GE(BestTripleScore(text, std::nullopt, Look::kGlance), whole) << text;
  }
}

}  // namespace
