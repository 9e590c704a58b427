// Loading the input file: which bytes are kept, how lines are counted, and the size.
#include "quillrot/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/memory.h"
#include "same_bytes.h"

namespace {

using namespace std::string_literals;

constexpr TextRules kPosix{.endsAtCtrlZ = false, .writesCrLf = false};
constexpr TextRules kWindows{.endsAtCtrlZ = true, .writesCrLf = true};

struct Load {
  const char* what;
  std::string bytes;
  TextRules rules;
  std::string content;
  std::int64_t lines;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Load& c, std::ostream* out) { *out << c.what; }

class LoadTextTest : public testing::TestWithParam<Load> {};

TEST_P(LoadTextTest, KeepsTheLinesWithoutTheirEnds) {
  const Load& load = GetParam();
  std::istringstream in(load.bytes);

  const LoadedText text = LoadText(in, static_cast<std::int64_t>(load.bytes.size()), load.rules);

  EXPECT_EQ(text.status, LoadedText::Status::kLoaded);
  EXPECT_TRUE(SameBytes(text.content.view(), load.content));
  EXPECT_EQ(text.lines, load.lines);
}

// Lines of text that run on past the first read block.
std::string LinesBeyondOneRead() {
  std::string bytes;
  while (bytes.size() < 70'000) {
    bytes += "more text after the end\n";
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoadTextTest,
    testing::Values(Load{"Empty", "", kPosix, "", 1},
                    Load{"OneLineWithoutEnd", "abc", kPosix, "abc", 1},
                    Load{"TheLineAfterTheLastEndCounts", "ab\ncd\n", kPosix, "abcd", 3},
                    Load{"EmptyLines", "\n\n", kPosix, "", 3},
                    Load{"CrLfFolds", "ab\r\ncd\r\n", kPosix, "abcd", 3},
                    Load{"OnlyTheCrBeforeTheLfGoes", "a\r\r\nb", kPosix, "a\rb", 2},
                    Load{"CrAtTheEndStays", "a\r", kPosix, "a\r", 1},
                    Load{"CrAfterLfStays", "a\n\rb", kPosix, "a\rb", 2},
                    Load{"NulIsText", "a\0b\n\0"s, kPosix, "a\0b\0"s, 2},
                    Load{"CtrlZIsTextHere",
                         "ab\x1a"
                         "cd\n",
                         kPosix,
                         "ab\x1a"
                         "cd",
                         2},
                    Load{"CtrlZEndsTheTextOnWindows",
                         "ab\ncd\x1a"
                         "ef\ngh",
                         kWindows, "abcd", 2},
                    Load{"CtrlZEndsTheTextNotOnlyItsRead", "ab\x1a" + LinesBeyondOneRead(),
                         kWindows, "ab", 1},
                    Load{"TheFirstCtrlZEndsTheText",
                         "ab\x1a"
                         "cd\x1a"
                         "ef",
                         kWindows, "ab", 1},
                    Load{"CtrlZFirstOnWindows",
                         "\x1a"
                         "ab",
                         kWindows, "", 1},
                    Load{"CrLfFoldsOnWindowsToo", "ab\r\ncd", kWindows, "abcd", 2}),
    [](const testing::TestParamInfo<Load>& test) { return test.param.what; });

// The hint only decides how much is reserved first: too small, too large or missing,
// the same text comes out, also across the boundaries between reads.
class SizeHintTest : public testing::TestWithParam<std::int64_t> {};

TEST_P(SizeHintTest, DoesNotChangeTheText) {
  std::string bytes;
  std::string content;
  for (int i = 0; i < 300'000; ++i) {
    const std::string line = std::to_string(i);
    bytes += line + "\r\n";
    content += line;
  }
  std::istringstream in(bytes);

  const LoadedText text = LoadText(in, GetParam(), kPosix);

  EXPECT_EQ(text.status, LoadedText::Status::kLoaded);
  EXPECT_TRUE(SameBytes(text.content.view(), content));
  EXPECT_EQ(text.lines, 300'001);
}

// The text is 2,288,890 bytes, many reads long.
INSTANTIATE_TEST_SUITE_P(Hints, SizeHintTest,
                         testing::Values(0, 1, 1'000'000, 2'288'890, 10'000'000));

// Gives a few bytes, then fails as a disk with a bad sector would.
class FailingSource : public std::streambuf {
 protected:
  int_type underflow() override {
    if (given) {
      throw std::runtime_error("read error");
    }
    given = true;
    setg(bytes, bytes, bytes + 3);
    return traits_type::to_int_type(bytes[0]);
  }

 private:
  char bytes[3] = {'a', 'b', 'c'};
  bool given = false;
};

TEST(LoadTextTest, FailingReadIsReported) {
  FailingSource source;
  std::istream in(&source);

  const LoadedText text = LoadText(in, 10, kPosix);

  EXPECT_EQ(text.status, LoadedText::Status::kCannotRead);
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

struct Size {
  std::int64_t bytes;
  const char* shown;
};

class FormatSizeTest : public testing::TestWithParam<Size> {};

TEST_P(FormatSizeTest, ShowsSixSignificantDigits) {
  EXPECT_EQ(FormatSize(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FormatSizeTest,
                         testing::Values(Size{0, "0"}, Size{999'999, "999999"},
                                         Size{1'000'000, "1e+006"}, Size{1'048'576, "1.04858e+006"},
                                         Size{1'999'995, "2e+006"},
                                         Size{std::int64_t{3} << 30, "3.22123e+009"},
                                         Size{std::int64_t{1} << 62, "4.61169e+018"}));

class GetSizeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The suite runs once for each kernel, side by side: each run needs folders of its
    // own.
    folder = std::filesystem::temp_directory_path() /
             ("quillrot-size-" + std::to_string(getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
};

TEST_F(GetSizeTest, CountsEveryByte) {
  const auto name = (folder / "file").string();
  std::ofstream(name, std::ios::binary) << "ab\r\ncd\x1a\n";

  EXPECT_EQ(GetSize(name), 8);
}

TEST_F(GetSizeTest, SizeBeyond32Bits) {
  const auto name = (folder / "sparse").string();
  std::ofstream{name};
  std::filesystem::resize_file(name, std::uintmax_t{3} << 30);

  EXPECT_EQ(GetSize(name), std::int64_t{3} << 30);
}

TEST_F(GetSizeTest, ZeroForWhatCannotBeMeasured) {
  EXPECT_EQ(GetSize((folder / "missing").string()), 0);
  EXPECT_EQ(GetSize(folder.string()), 0);
  EXPECT_EQ(GetSize(""), 0);
}

}  // namespace
