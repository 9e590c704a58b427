// Loading the input file: which bytes are kept, how lines are counted, and the size.
#include "quillrot/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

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

// A text held in memory: read once, from a file opened as a stream, then shifted from
// memory as often as asked.
class MemoryTextTest : public GetSizeTest {};

TEST_F(MemoryTextTest, IsReadOnceAndShiftedFromMemory) {
  const auto name = (folder / "file").string();
  std::ofstream(name, std::ios::binary) << "ab\r\ncd\x1a\n";
  const std::unique_ptr<InputText> text = OpenTextInMemory(name, kWindows);
  ASSERT_NE(text, nullptr);

  const TextRead read = text->Read();

  EXPECT_EQ(read.status, TextRead::Status::kRead);
  EXPECT_EQ(read.counts, (TextCounts{.lineEnds = 1, .chars = 4}));
  EXPECT_EQ(text->size(), 8);
  EXPECT_EQ(text->lines(), 2);
  EXPECT_EQ(text->chars(), 4);
  EXPECT_EQ(text->held(), "abcd");
  // The file is done with: what becomes of it changes nothing.
  std::filesystem::remove(name);
  EXPECT_EQ(text->Hold(), InputText::Reading::kDone);
  EXPECT_TRUE(text->Unchanged());
  EXPECT_FALSE(text->IsNamedBy(name));
  for (const int shift : {1, -1}) {
    std::string shifted;
    EXPECT_EQ(text->ShiftInto(ByteShiftOf(shift),
                              [&shifted](std::string_view block) {
                                shifted += block;
                                return true;
                              }),
              InputText::Reading::kDone);
    EXPECT_EQ(shifted, shift == 1 ? "bcde" : "`abc");
  }
  EXPECT_EQ(text->ShiftInto(1, [](std::string_view) { return false; }),
            InputText::Reading::kRefused);
}

TEST_F(MemoryTextTest, IsNotOpenedUnderAnotherName) {
  const auto name = (folder / "file").string();
  std::ofstream(name, std::ios::binary) << "text";

  EXPECT_EQ(OpenTextInMemory((folder / "missing").string(), kPosix), nullptr);
  // The system would open the file named by the part before the NUL.
  EXPECT_EQ(OpenTextInMemory(name + "\0.txt"s, kPosix), nullptr);
}

// A folder opens as a stream does, and only its read fails.
TEST_F(MemoryTextTest, FailedReadGivesItsError) {
  const std::unique_ptr<InputText> text = OpenTextInMemory(folder.string(), kPosix);
  ASSERT_NE(text, nullptr);

  const TextRead read = text->Read();

  EXPECT_EQ(read.status, TextRead::Status::kCannotRead);
  EXPECT_EQ(read.error, std::io_errc::stream);
}

}  // namespace
