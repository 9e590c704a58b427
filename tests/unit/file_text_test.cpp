// A text read where it lies: counted as it would be loaded, shifted straight from its
// file or held in memory first, and found changed when its file no longer holds the
// text counted. With the file's stamp held still, the counts alone must find a change.
#include "quillrot/file_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "output_model.h"
#include "same_bytes.h"
#include "text_model.h"

namespace {

using namespace std::string_literals;

constexpr TextRules kPosix{.endsAtCtrlZ = false, .writesCrLf = false};
constexpr TextRules kWindows{.endsAtCtrlZ = true, .writesCrLf = true};

// As a file whose stamp never changes: only the counts can tell it changed.
bool StampHeldStill(int /*file*/, const FileStamp& /*opened*/) { return true; }

class FileTextTest : public testing::Test {
 protected:
  void SetUp() override {
    // The suite runs once for each kernel, side by side: each run needs folders of its
    // own.
    folder_ = std::filesystem::temp_directory_path() /
              ("quillrot-file-text-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes `bytes` over the file `name` of the folder, which keeps its inode.
  std::string Write(const std::string& name, std::string_view bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  std::filesystem::path folder_;
};

std::string Shifted(const InputText& text, ByteShift shift, InputText::Reading& reading) {
  std::string bytes;
  reading = text.ShiftInto(shift, [&bytes](std::string_view block) {
    bytes += block;
    return true;
  });
  return bytes;
}

// Lines past a mebibyte, so that the text reaches the sink in more than one block.
std::string ManyLines() {
  std::string bytes;
  while (bytes.size() < (std::size_t{5} << 19)) {
    bytes += "a line of text\r\n";
  }
  return bytes;
}

struct Text {
  const char* what;
  std::string bytes;
  TextRules rules;
};

void PrintTo(const Text& text, std::ostream* out) { *out << text.what; }

class ReadWhereItLiesTest : public FileTextTest, public testing::WithParamInterface<Text> {};

TEST_P(ReadWhereItLiesTest, CountsAndShiftsAsTheTextIsLoaded) {
  const Text& c = GetParam();
  const std::unique_ptr<FileText> text = FileText::Open(Write("in.txt", c.bytes), c.rules);
  ASSERT_NE(text, nullptr);
  const ModelText expected = LoadByTheRules(c.bytes, c.rules.endsAtCtrlZ);

  EXPECT_EQ(text->Read().status, TextRead::Status::kRead);

  EXPECT_EQ(text->size(), static_cast<std::int64_t>(c.bytes.size()));
  EXPECT_EQ(text->lines(), expected.lines);
  EXPECT_EQ(text->chars(), static_cast<std::int64_t>(expected.content.size()));
  EXPECT_FALSE(text->held());
  InputText::Reading reading{};
  EXPECT_TRUE(SameBytes(Shifted(*text, 7, reading), ShiftBytes(expected.content, 7)));
  EXPECT_EQ(reading, InputText::Reading::kDone);
  EXPECT_TRUE(text->Unchanged());

  ASSERT_EQ(text->Hold(), InputText::Reading::kDone);
  ASSERT_TRUE(text->held());
  EXPECT_TRUE(SameBytes(*text->held(), expected.content));
  EXPECT_TRUE(SameBytes(Shifted(*text, 255, reading), ShiftBytes(expected.content, 255)));
  EXPECT_EQ(reading, InputText::Reading::kDone);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadWhereItLiesTest,
                         testing::Values(Text{"CrLfsAndLoneCrs", "ab\r\n\rc\r\r\nd\r", kPosix},
                                         Text{"CtrlZEndsTheTextOnWindows",
                                              "ab\ncd\x1a"
                                              "ef\n",
                                              kWindows},
                                         Text{"NulsAndNoLineEnd", "\0a\0"s, kPosix},
                                         Text{"ManyLines", ManyLines(), kPosix}),
                         [](const testing::TestParamInfo<Text>& test) { return test.param.what; });

TEST_F(FileTextTest, OpensOnlyAFileOfBytes) {
  Write("empty.txt", "");
  Write("in.txt", "text");

  EXPECT_EQ(FileText::Open((folder_ / "missing").string(), kPosix), nullptr);
  EXPECT_EQ(FileText::Open((folder_ / "empty.txt").string(), kPosix), nullptr);
  EXPECT_EQ(FileText::Open(folder_.string(), kPosix), nullptr);
  EXPECT_EQ(FileText::Open((folder_ / "in.txt").string() + "\0.txt"s, kPosix), nullptr);
}

// The output may be the input itself only while the text is still read from its file.
TEST_F(FileTextTest, IsNamedByItsFileUntilItIsHeld) {
  const std::string name = Write("in.txt", "text\n");
  Write("other.txt", "text\n");
  const std::unique_ptr<FileText> text = FileText::Open(name, kPosix);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->Read().status, TextRead::Status::kRead);

  EXPECT_TRUE(text->IsNamedBy(name));
  EXPECT_FALSE(text->IsNamedBy((folder_ / "other.txt").string()));
  ASSERT_EQ(text->Hold(), InputText::Reading::kDone);
  EXPECT_FALSE(text->IsNamedBy(name));
}

TEST_F(FileTextTest, StopsAtTheFirstRefusedBlock) {
  const std::unique_ptr<FileText> text = FileText::Open(Write("in.txt", ManyLines()), kPosix);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->Read().status, TextRead::Status::kRead);
  int blocks = 0;

  EXPECT_EQ(text->ShiftInto(1,
                            [&blocks](std::string_view) {
                              ++blocks;
                              return false;
                            }),
            InputText::Reading::kRefused);
  EXPECT_EQ(blocks, 1);
}

// "a\n\nb": three lines, two characters.
constexpr std::string_view kCounted = "a\n\nb";

struct Change {
  const char* what;
  std::string_view bytes;  // what the file holds when it is read again
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.what; }

enum class Pass { kShiftedFromTheFile, kHeldInMemory };

class ChangedTextTest : public FileTextTest,
                        public testing::WithParamInterface<std::tuple<Change, Pass>> {};

// With the stamp held still, a text read again that is not the one counted is found by
// its counts, in each reading that follows the count: a write that keeps no store, and
// a load into memory.
TEST_P(ChangedTextTest, IsFoundByItsCounts) {
  const auto& [change, pass] = GetParam();
  const std::string name = Write("in.txt", kCounted);
  const std::unique_ptr<FileText> text = FileText::Open(name, kPosix, &StampHeldStill);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->Read().status, TextRead::Status::kRead);
  Write("in.txt", change.bytes);

  InputText::Reading reading{};
  if (pass == Pass::kShiftedFromTheFile) {
    Shifted(*text, 1, reading);
  } else {
    reading = text->Hold();
    EXPECT_FALSE(text->held());
  }

  EXPECT_EQ(reading, InputText::Reading::kChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedTextTest,
    testing::Combine(testing::Values(Change{"MoreLines", "a\n\n\nb"},
                                     Change{"MoreChars", "a\n\nbc"},
                                     // Only the comparison after the last block finds these.
                                     Change{"FewerLinesSameChars", "a\nb"},
                                     Change{"FewerChars", "a\n\n"}),
                     testing::Values(Pass::kShiftedFromTheFile, Pass::kHeldInMemory)),
    [](const testing::TestParamInfo<std::tuple<Change, Pass>>& test) {
      return std::string(std::get<0>(test.param).what) +
             (std::get<1>(test.param) == Pass::kShiftedFromTheFile ? "_Shifted" : "_Held");
    });

// The same counts in other bytes only the stamp tells: held still, the text is the
// file's new one; taken, it is found changed, also when it is to be held.
TEST_F(FileTextTest, SameCountsAreFoundByTheStampAlone) {
  const std::string name = Write("in.txt", kCounted);
  const std::unique_ptr<FileText> still = FileText::Open(name, kPosix, &StampHeldStill);
  const std::unique_ptr<FileText> taken = FileText::Open(name, kPosix);
  ASSERT_NE(still, nullptr);
  ASSERT_NE(taken, nullptr);
  ASSERT_EQ(still->Read().status, TextRead::Status::kRead);
  ASSERT_EQ(taken->Read().status, TextRead::Status::kRead);
  // The clock the system stamps files with moves in steps of a few milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Write("in.txt", "x\n\ny");

  InputText::Reading reading{};
  EXPECT_EQ(Shifted(*still, 0, reading), "xy");
  EXPECT_EQ(reading, InputText::Reading::kDone);
  EXPECT_TRUE(still->Unchanged());
  EXPECT_FALSE(taken->Unchanged());
  EXPECT_EQ(taken->Hold(), InputText::Reading::kChanged);
}

}  // namespace
