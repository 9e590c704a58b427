// The crib search: it finds exactly the shifts whose text holds the crib, wherever the
// text was cut into pieces.
#include "guess/crib_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "guess/ranking.h"

namespace {

struct CribCase {
  const char* name;
  std::string text;
  std::string crib;
  std::set<int> shifts;  // the labels of the shifts whose text holds the crib
};

void PrintTo(const CribCase& c, std::ostream* out) { *out << c.name; }

// The labels of the shifts under which `crib` was found in `text`, given `piece` bytes
// at a time.
std::set<int> FoundInPieces(const std::string& text, const std::string& crib, std::size_t piece) {
  CribSearch search(crib);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    search.Add(std::string_view(text).substr(at, piece));
  }
  std::set<int> found;
  for (int shift = 0; shift < 256; ++shift) {
    if (search.Found(shift)) {
      found.insert(ShiftLabel(shift));
    }
  }
  return found;
}

class CribTest : public testing::TestWithParam<CribCase> {};

TEST_P(CribTest, FindsExactlyTheShiftsWhoseTextHoldsIt) {
  const CribCase& c = GetParam();
  EXPECT_EQ(FoundInPieces(c.text, c.crib, c.text.size() + 1), c.shifts);
}

// A match may begin in one piece and end several pieces later.
TEST_P(CribTest, FindsTheSameOneByteAtATime) {
  const CribCase& c = GetParam();
  EXPECT_EQ(FoundInPieces(c.text, c.crib, 1), c.shifts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CribTest,
    testing::Values(CribCase{"unshifted", "hello world", "world", {0}},
                    CribCase{"shifted", "ifmmp xpsme", "world", {-1}},
                    CribCase{"whole text", "abc", "abc", {0}},
                    CribCase{"longer than the text", "abc", "abcd", {}},
                    CribCase{"absent", "hello world", "xyz", {}},
                    CribCase{"same differences twice", "abc xyz", "bcd", {1, -22}},
                    CribCase{"across the wrap at 256", std::string("\xff\x00", 2), "ab", {98}},
                    CribCase{"one byte", "ab", "a", {0, -1}},
                    CribCase{"at the very end", "the end", "end", {0}},
                    CribCase{"at the very start", "start here", "sta", {0}},
                    CribCase{"its first letters also just before it",
                             "eeting at noon, the meeting",
                             "meeting",
                             {0}}),
    [](const testing::TestParamInfo<CribCase>& test) {
      std::string name = test.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(CribSearchTest, EmptyCribIsInEveryText) {
  EXPECT_EQ(FoundInPieces("abc", "", 3).size(), 256U);
  EXPECT_EQ(FoundInPieces("", "", 1).size(), 256U);
}

}  // namespace
