#include "core/growth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

#include "platform/memory.h"

namespace {

struct Growth {
  const char* name;
  std::size_t capacity;
  std::size_t needed;
  std::size_t grown;
};

class GrowthTest : public testing::TestWithParam<Growth> {};

TEST_P(GrowthTest, AtLeastDoublesWhenItMustGrow) {
  EXPECT_EQ(GrownCapacity(GetParam().capacity, GetParam().needed), GetParam().grown);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrowthTest,
                         testing::Values(Growth{"fits", 64, 64, 64},
                                         Growth{"fits_with_room_to_spare", 64, 1, 64},
                                         Growth{"empty_takes_what_is_needed", 0, 10, 10},
                                         Growth{"one_more_doubles", 64, 65, 128},
                                         Growth{"far_more_takes_what_is_needed", 64, 1000, 1000}),
                         [](const testing::TestParamInfo<Growth>& test) {
                           return test.param.name;
                         });

// The system grants far more than it has, only to end the run once the pages are
// touched: every buffer that grows by this rule, the loaded text and the answers
// alike, must refuse first.
TEST(GrowthLimitTest, RefusesMoreThanTheSystemHas) {
  const std::uint64_t available = AvailableMemory();
  if (available >= std::numeric_limits<std::size_t>::max() / 2) {
    GTEST_SKIP() << "the system says nothing of its memory";
  }
  // Tests running beside this one free memory between the two readings of it; a
  // gibibyte past the first stays beyond the second.
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 30;
  const auto beyond = static_cast<std::size_t>(available + kMargin);
  EXPECT_THROW(GrownCapacity(0, beyond), std::bad_alloc);
  // Doubling, too, stops at what the system has.
  EXPECT_THROW(GrownCapacity(beyond / 2 + 1, beyond / 2 + 2), std::bad_alloc);
}

}  // namespace
