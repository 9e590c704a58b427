// Compares bytes that may run to megabytes: on a difference, says where the first one
// is instead of diffing the whole, which for texts this long takes minutes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

inline testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  const auto where =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
  const auto at = static_cast<std::size_t>(where - actual.begin());
  const auto near = [at](std::string_view bytes) {
    return testing::PrintToString(std::string(bytes.substr(at, 40)));
  };
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected, first differing at byte " << at << ": "
                                     << near(actual) << " instead of " << near(expected);
}
