// Reading a text through the one reading loop: what it hands on, kept and raw, however
// the source cuts its bytes into reads, to each kind of taker; where it stops; how a
// failed read is told from the end, by the loop and by each kind of source.
#include "core/text_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/line_ends.h"
#include "output_model.h"
#include "same_bytes.h"
#include "text_model.h"

namespace {

using namespace std::string_literals;

constexpr TextRules kPosix{.endsAtCtrlZ = false, .writesCrLf = false};
constexpr TextRules kWindows{.endsAtCtrlZ = true, .writesCrLf = true};

// How a scripted source ends once its bytes are given.
enum class Ending {
  kWithTheLastBytes,  // the read that gives them says the source ended
  kWithAnEmptyRead,   // as a file of whole blocks ends: one more read, of nothing
  kInAFailedRead,     // one more read, which fails, though the system wrote bytes
};

// Gives `bytes` in reads of at most `pieceSize` bytes, as a pipe may, then ends as told.
class ScriptedSource final : public ByteSource {
 public:
  ScriptedSource(std::string_view bytes, std::size_t pieceSize, Ending ending)
      : bytes_(bytes), pieceSize_(pieceSize), ending_(ending) {}

  Read ReadInto(char* into, std::size_t size) override {
    if (given_ == bytes_.size() && pastTheEnd_) {
      if (ending_ == Ending::kInAFailedRead) {
        const std::string_view written = "XYZ";
        written.copy(into, std::min(size, written.size()));
        return {std::min(size, written.size()), Status::kFailed,
                std::make_error_code(std::errc::io_error)};
      }
      return {0, Status::kEnded};
    }
    const std::size_t count = std::min({size, pieceSize_, bytes_.size() - given_});
    bytes_.copy(into, count, given_);
    given_ += count;
    if (given_ < bytes_.size()) {
      return {count, Status::kMore};
    }
    pastTheEnd_ = true;
    return {count, ending_ == Ending::kWithTheLastBytes ? Status::kEnded : Status::kMore};
  }

 private:
  std::string_view bytes_;
  std::size_t pieceSize_;
  Ending ending_;
  std::size_t given_ = 0;
  bool pastTheEnd_ = false;
};

// Keeps what the reader hands on. Each room is an allocation of exactly the size asked
// for, so that the sanitizers see a write past it.
class RecordingTaker final : public TextTaker {
 public:
  char* RoomFor(std::size_t bytes) override {
    room_ = std::make_unique_for_overwrite<char[]>(bytes);
    return room_.get();
  }

  void Take(std::string_view kept, std::string_view raw) override {
    EXPECT_EQ(kept.data(), room_.get()) << "the text is not where the room was given";
    kept_ += kept;
    raw_ += raw;
  }

  const std::string& kept() const { return kept_; }
  const std::string& raw() const { return raw_; }

 private:
  std::unique_ptr<char[]> room_;
  std::string kept_;
  std::string raw_;
};

// Lines of text that run on past the reader's first block, with CR LFs falling on its
// edges wherever they are.
std::string LinesBeyondOneBlock() {
  std::string bytes;
  while (bytes.size() < 70'000) {
    bytes += "more text\r\n";
  }
  return bytes;
}

struct Text {
  const char* what;
  std::string bytes;
  TextRules rules;
};

void PrintTo(const Text& text, std::ostream* out) { *out << text.what; }

const Text kTexts[] = {
    {"Empty", "", kPosix},
    {"CrLfs", "ab\r\ncd\r\n\r\n", kPosix},
    {"LoneCrs", "a\rb\r\rc", kPosix},
    {"CrAtTheEnd", "ab\r", kPosix},
    {"CtrlZIsTextOnPosix", "ab\x1a\r\ncd"s, kPosix},
    {"CtrlZEndsTheTextOnWindows",
     "ab\r\ncd\x1a"
     "ef\n",
     kWindows},
    {"CrBeforeCtrlZ", "ab\r\x1a\n", kWindows},
    {"BeyondOneBlock", LinesBeyondOneBlock(), kPosix},
};

// The reader's own block is 64 KiB; a source may give fewer bytes a read, or as many as
// are asked for.
constexpr std::size_t kPieceSizes[] = {1, 2, 3, 7, std::size_t{1} << 16, std::size_t{1} << 30};

class ReadTextTest : public testing::TestWithParam<std::tuple<Text, std::size_t, Ending>> {};

TEST_P(ReadTextTest, HandsOnWhatTheRulesKeepAndTheRawText) {
  const auto& [text, pieceSize, ending] = GetParam();
  ScriptedSource source(text.bytes, pieceSize, ending);
  RecordingTaker taker;

  const TextRead read = ReadText(source, text.rules, taker);

  const ModelText expected = LoadByTheRules(text.bytes, text.rules.endsAtCtrlZ);
  EXPECT_EQ(read.status, TextRead::Status::kRead);
  EXPECT_TRUE(SameBytes(taker.kept(), expected.content));
  EXPECT_EQ(read.counts, (TextCounts{.lineEnds = expected.lines - 1,
                                     .chars = static_cast<std::int64_t>(expected.content.size())}));
  EXPECT_TRUE(SameBytes(taker.raw(), TextBeforeEnd(text.bytes, text.rules)));
}

// A taker that only counts gets the counts of one that keeps the text, and the raw
// text; one that loads keeps the text in its store.
TEST_P(ReadTextTest, CountsAndLoadsWhatTheRulesKeep) {
  const auto& [text, pieceSize, ending] = GetParam();
  const ModelText expected = LoadByTheRules(text.bytes, text.rules.endsAtCtrlZ);
  const TextCounts counts{.lineEnds = expected.lines - 1,
                          .chars = static_cast<std::int64_t>(expected.content.size())};

  ScriptedSource counted(text.bytes, pieceSize, ending);
  CountingTaker counter;
  EXPECT_EQ(ReadText(counted, text.rules, counter).counts, counts);

  ScriptedSource loaded(text.bytes, pieceSize, ending);
  TextStore store;
  LoadingTaker loader(store);
  EXPECT_EQ(ReadText(loaded, text.rules, loader).counts, counts);
  EXPECT_TRUE(SameBytes(store.view(), expected.content));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTextTest,
    testing::Combine(testing::ValuesIn(kTexts), testing::ValuesIn(kPieceSizes),
                     testing::Values(Ending::kWithTheLastBytes, Ending::kWithAnEmptyRead)),
    [](const testing::TestParamInfo<std::tuple<Text, std::size_t, Ending>>& test) {
      const bool emptyRead = std::get<2>(test.param) == Ending::kWithAnEmptyRead;
      return std::string(std::get<0>(test.param).what) + "_InReadsOf" +
             std::to_string(std::get<1>(test.param)) + (emptyRead ? "_ThenAnEmptyRead" : "");
    });

// Once the text has ended, the rest of the source is not read: a read there that
// would fail does not count.
TEST(ReadTextTest, StopsReadingWhereTheTextEnds) {
  const std::string bytes =
      "ab\ncd\x1a"
      "ef";
  for (const std::size_t pieceSize : {std::size_t{2}, std::size_t{1} << 16}) {
    ScriptedSource source(bytes, pieceSize, Ending::kInAFailedRead);
    RecordingTaker taker;

    EXPECT_EQ(ReadText(source, kWindows, taker).status, TextRead::Status::kRead);
    EXPECT_EQ(taker.kept(), "abcd");
  }
}

struct Failure {
  const char* what;
  std::string bytes;  // given before the failed read
  std::string kept;
  std::int64_t lineEnds;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.what; }

class FailedReadTest : public testing::TestWithParam<Failure> {};

// Nothing of the failed read is handed on, nor a CR that only the next byte would have
// shown to be text.
TEST_P(FailedReadTest, IsReportedWithWhatCameBefore) {
  ScriptedSource source(GetParam().bytes, 3, Ending::kInAFailedRead);
  RecordingTaker taker;

  const TextRead read = ReadText(source, kPosix, taker);

  EXPECT_EQ(read.status, TextRead::Status::kCannotRead);
  EXPECT_EQ(read.error, std::errc::io_error);
  EXPECT_EQ(taker.kept(), GetParam().kept);
  EXPECT_EQ(read.counts.lineEnds, GetParam().lineEnds);
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedReadTest,
                         testing::Values(Failure{"TheFirst", "", "", 0},
                                         Failure{"AfterTwoLines", "ab\ncd\n", "abcd", 2},
                                         Failure{"AfterACr", "ab\r", "ab", 0}),
                         [](const testing::TestParamInfo<Failure>& test) {
                           return test.param.what;
                         });

TEST(ReadTextTest, CrLfSplitAcrossTwoReadsStillFolds) {
  // Whatever power of two from 4 KiB to 1 MiB the reads take, one of these CRs ends a
  // read and its LF starts the next.
  std::string bytes;
  std::string content;
  for (std::size_t boundary = 1 << 12; boundary <= 1 << 20; boundary *= 2) {
    const std::string line(boundary - 1 - bytes.size(), 'a');
    bytes += line + "\r\n";
    content += line;
  }
  std::istringstream in(bytes);
  StreamSource source(in);
  RecordingTaker taker;

  const TextRead read = ReadText(source, kPosix, taker);

  EXPECT_TRUE(SameBytes(taker.kept(), content));
  EXPECT_EQ(read.counts.lineEnds, 9);
}

// Gives a few bytes, then fails as a disk with a bad sector would.
class FailingBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    if (given_) {
      throw std::runtime_error("read error");
    }
    given_ = true;
    setg(bytes_, bytes_, bytes_ + 3);
    return traits_type::to_int_type(bytes_[0]);
  }

 private:
  char bytes_[3] = {'a', 'b', 'c'};
  bool given_ = false;
};

TEST(StreamSourceTest, TellsAFailedReadFromTheEnd) {
  std::istringstream text("abc");
  StreamSource whole(text);
  EXPECT_EQ(whole.ReadInto(std::make_unique<char[]>(2).get(), 2).status, ByteSource::Status::kMore);
  const ByteSource::Read last = whole.ReadInto(std::make_unique<char[]>(2).get(), 2);
  EXPECT_EQ(last.bytes, 1u);
  EXPECT_EQ(last.status, ByteSource::Status::kEnded);

  FailingBuffer buffer;
  std::istream failing(&buffer);
  StreamSource broken(failing);
  const ByteSource::Read failed = broken.ReadInto(std::make_unique<char[]>(8).get(), 8);
  EXPECT_EQ(failed.status, ByteSource::Status::kFailed);
  EXPECT_EQ(failed.error, std::io_errc::stream);
}

class FileSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("quillrot-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

// A folder opens for reading as a file does, and only its read fails; the reason is
// left in errno for the message.
TEST_F(FileSourceTest, TellsAFailedReadFromTheEnd) {
  const std::filesystem::path name = folder_ / "file";
  std::ofstream(name, std::ios::binary) << "abc";
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                             &std::fclose);
  ASSERT_NE(file, nullptr);
  FileSource whole(file.get());
  EXPECT_EQ(whole.ReadInto(std::make_unique<char[]>(2).get(), 2).status, ByteSource::Status::kMore);
  const ByteSource::Read last = whole.ReadInto(std::make_unique<char[]>(2).get(), 2);
  EXPECT_EQ(last.bytes, 1u);
  EXPECT_EQ(last.status, ByteSource::Status::kEnded);

  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> folder(std::fopen(folder_.c_str(), "rb"),
                                                               &std::fclose);
  ASSERT_NE(folder, nullptr);
  FileSource broken(folder.get());
  errno = 0;
  const ByteSource::Read failed = broken.ReadInto(std::make_unique<char[]>(8).get(), 8);
  EXPECT_EQ(failed.status, ByteSource::Status::kFailed);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(failed.error, std::errc::is_a_directory);
}

// Read at offsets, a file gives its bytes in order, again from its start when told,
// and ends only at a read of nothing, since it may have grown; a read that fails gives
// the system's error.
TEST_F(FileSourceTest, FileAtOffsetsCanRestart) {
  const std::filesystem::path name = folder_ / "file";
  std::ofstream(name, std::ios::binary) << "abc";
  const int file = open(name.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  FileAtOffsets source(file);
  char bytes[4];
  for (int pass = 0; pass < 2; ++pass) {
    const ByteSource::Read first = source.ReadInto(bytes, 2);
    EXPECT_EQ(first.status, ByteSource::Status::kMore);
    EXPECT_EQ(std::string_view(bytes, first.bytes), "ab");
    const ByteSource::Read second = source.ReadInto(bytes, 4);
    EXPECT_EQ(second.status, ByteSource::Status::kMore);
    EXPECT_EQ(std::string_view(bytes, second.bytes), "c");
    const ByteSource::Read last = source.ReadInto(bytes, 4);
    EXPECT_EQ(last.status, ByteSource::Status::kEnded);
    EXPECT_EQ(last.bytes, 0u);
    source.Restart();
  }
  close(file);

  const int folder = open(folder_.c_str(), O_RDONLY);
  ASSERT_GE(folder, 0);
  FileAtOffsets broken(folder);
  const ByteSource::Read failed = broken.ReadInto(bytes, 4);
  EXPECT_EQ(failed.status, ByteSource::Status::kFailed);
  EXPECT_EQ(failed.error, std::errc::is_a_directory);
  close(folder);
}

TEST(MemorySourceTest, GivesItsBytesAndEndsWithTheLast) {
  MemorySource source("abc");
  char bytes[4];
  for (int pass = 0; pass < 2; ++pass) {
    const ByteSource::Read first = source.ReadInto(bytes, 2);
    EXPECT_EQ(first.status, ByteSource::Status::kMore);
    EXPECT_EQ(std::string_view(bytes, first.bytes), "ab");
    const ByteSource::Read last = source.ReadInto(bytes, 4);
    EXPECT_EQ(last.status, ByteSource::Status::kEnded);
    EXPECT_EQ(std::string_view(bytes, last.bytes), "c");
    source.Restart();
  }
  MemorySource empty("");
  EXPECT_EQ(empty.ReadInto(bytes, 4).status, ByteSource::Status::kEnded);
}

struct Bound {
  const char* what;
  TextCounts atMost;
  std::string kept;  // of "ab\ncd\nef", read three bytes at a time
};

void PrintTo(const Bound& bound, std::ostream* out) { *out << bound.what; }

class BoundTest : public testing::TestWithParam<Bound> {};

// A text expected to hold no more than some counts is read only until it holds more:
// the block that showed it is not handed on, and the counts say how far it went.
TEST_P(BoundTest, StopsBeforeTheBlockThatPassesIt) {
  ScriptedSource source("ab\ncd\nef", 3, Ending::kWithTheLastBytes);
  RecordingTaker taker;

  const TextRead read =
      ReadText(source, TextReading{.rules = kPosix, .atMost = GetParam().atMost}, taker);

  EXPECT_EQ(read.status, TextRead::Status::kRead);
  EXPECT_EQ(taker.kept(), GetParam().kept);
  const TextCounts& atMost = GetParam().atMost;
  EXPECT_EQ(read.counts.lineEnds > atMost.lineEnds || read.counts.chars > atMost.chars,
            GetParam().kept != "abcdef");
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BoundTest,
    testing::Values(Bound{"MoreLines", {.lineEnds = 1, .chars = 6}, "ab"},
                    Bound{"MoreChars", {.lineEnds = 2, .chars = 3}, "ab"},
                    Bound{"AsExpected", {.lineEnds = 2, .chars = 6}, "abcdef"},
                    // Fewer than expected is for the caller to tell from the counts.
                    Bound{"Fewer", {.lineEnds = 5, .chars = 9}, "abcdef"}),
    [](const testing::TestParamInfo<Bound>& test) { return test.param.what; });

// Lines past a mebibyte, so that the text is handed on in more than one block.
std::string LinesBeyondOneSinkBlock() {
  std::string bytes;
  while (bytes.size() < ShiftingTaker::kBlock * 5 / 2) {
    bytes += "some more text of a line\r\n";
  }
  return bytes;
}

// The text is raised by the reading's shift and reaches the sink a mebibyte or more at
// a time, the rest on Flush.
TEST(ShiftingTakerTest, HandsTheShiftedTextOnInBlocks) {
  const std::string bytes = LinesBeyondOneSinkBlock();
  MemorySource source(bytes);
  std::string shifted;
  std::vector<std::size_t> blocks;
  const ByteSink sink = [&](std::string_view block) {
    shifted += block;
    blocks.push_back(block.size());
    return true;
  };
  ShiftingTaker taker(sink);

  const TextRead read =
      ReadText(source, TextReading{.rules = kWindows, .shift = ByteShiftOf(-3)}, taker);
  const std::size_t beforeFlush = blocks.size();
  EXPECT_TRUE(taker.Flush());

  const ModelText expected = LoadByTheRules(bytes, true);
  EXPECT_EQ(read.counts.lineEnds, expected.lines - 1);
  EXPECT_TRUE(SameBytes(shifted, ShiftBytes(expected.content, -3)));
  ASSERT_EQ(beforeFlush, 2u);
  EXPECT_EQ(blocks.size(), 3u);
  for (std::size_t i = 0; i < beforeFlush; ++i) {
    EXPECT_GE(blocks[i], ShiftingTaker::kBlock);
  }
}

// Once the sink refuses a block, nothing more is read or handed on.
TEST(ShiftingTakerTest, StopsAtTheFirstRefusal) {
  const std::string bytes = LinesBeyondOneSinkBlock();
  ScriptedSource source(bytes, kTextBlock, Ending::kInAFailedRead);
  int calls = 0;
  const ByteSink sink = [&calls](std::string_view) {
    ++calls;
    return false;
  };
  ShiftingTaker taker(sink);

  const TextRead read = ReadText(source, kPosix, taker);

  EXPECT_EQ(read.status, TextRead::Status::kRead) << "read on to the failing read at the end";
  EXPECT_TRUE(taker.refused());
  EXPECT_FALSE(taker.Flush());
  EXPECT_EQ(calls, 1);
}

}  // namespace
