// The memory a loaded text is held in: it grows keeping what it holds, and refuses more
// than the system has.
#include "core/text_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "platform/memory.h"

namespace {

TEST(TextStoreTest, GrowsKeepingWhatItHolds) {
  TextStore store;
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    const std::string more(std::size_t{1} << i, static_cast<char>('a' + i));
    store.MakeRoom(more.size());
    std::copy(more.begin(), more.end(), store.data() + store.size());
    store.resize(store.size() + more.size());
    expected += more;
  }
  EXPECT_EQ(store.view(), expected);
}

// The system grants a store larger than the memory it has, and ends the run once the
// store is filled; the store must refuse it first, and keep what it held.
TEST(TextStoreTest, RefusesMoreThanTheSystemHas) {
  const std::uint64_t available = AvailableMemory();
  if (available >= std::numeric_limits<std::size_t>::max()) {
    GTEST_SKIP() << "the system says nothing of its memory";
  }
  TextStore store;
  store.MakeRoom(16);
  store.resize(3);
  std::copy_n("abc", 3, store.data());
  const char* const held = store.data();

  // Tests running beside this one free memory between the two readings of it; a
  // gibibyte past the first stays beyond the second.
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 30;
  EXPECT_THROW(store.MakeRoom(static_cast<std::size_t>(available + kMargin)), std::bad_alloc);
  EXPECT_EQ(store.data(), held);
  EXPECT_EQ(store.view(), "abc");
}

}  // namespace
