// Taking the line ends out of a text fed a block at a time, under the kernel the suite
// runs with, against the rules written out byte by byte: line ends and CRs at every
// place where a kernel's chunks or the reader's blocks can cut them, Ctrl-Z, and texts
// whose lines change length from one block to the next.
#include "core/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "output_model.h"
#include "same_bytes.h"
#include "streamed_text.h"
#include "text_model.h"

namespace {

constexpr TextRules kPosix{.endsAtCtrlZ = false, .writesCrLf = false};
constexpr TextRules kWindows{.endsAtCtrlZ = true, .writesCrLf = true};

// The shifts under which a remover's own bytes, a CR held back included, could be
// taken for line ends: none, CR to LF, and LF to CR.
constexpr std::uint8_t kShifts[] = {0, static_cast<std::uint8_t>('\n' - '\r'),
                                    static_cast<std::uint8_t>('\r' - '\n')};

// Removed under each of kShifts, and counted, `bytes` give what the rules keep.
testing::AssertionResult KeepsWhatTheRulesKeep(std::string_view bytes, std::size_t blockSize,
                                               TextRules rules) {
  const ModelText expected = LoadByTheRules(bytes, rules.endsAtCtrlZ);
  for (const std::uint8_t shift : kShifts) {
    const ModelText streamed = StreamedText(bytes, blockSize, rules, shift);
    if (streamed.lines != expected.lines) {
      return testing::AssertionFailure() << streamed.lines << " lines where " << expected.lines
                                         << " were expected, in blocks of " << blockSize;
    }
    testing::AssertionResult same =
        SameBytes(streamed.content, ShiftBytes(expected.content, shift));
    if (!same) {
      return same << ", in blocks of " << blockSize << " under shift " << int{shift};
    }
  }
  const CountedText counted = CountedByBlocks(bytes, blockSize, rules);
  if (counted.lines != expected.lines || counted.chars != expected.content.size()) {
    return testing::AssertionFailure()
           << "counted " << counted.lines << " lines and " << counted.chars << " characters where "
           << expected.lines << " and " << expected.content.size()
           << " were expected, in blocks of " << blockSize;
  }
  return testing::AssertionSuccess();
}

// A few bytes planted in a run of text, at every place in texts of every length up to
// some chunks and their one byte further on; each text is fed whole and cut right
// after the first planted byte.
struct Planted {
  const char* what;
  std::string bytes;
  TextRules rules;
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.what; }

class PlantedTest : public testing::TestWithParam<Planted> {};

TEST_P(PlantedTest, KeepsWhatTheRulesKeepWhereverItFalls) {
  const std::string& planted = GetParam().bytes;
  for (std::size_t size = planted.size(); size <= 100; ++size) {
    for (std::size_t at = 0; at + planted.size() <= size; ++at) {
      std::string bytes(size, 'a');
      bytes.replace(at, planted.size(), planted);
      for (const std::size_t blockSize : {size, at + 1}) {
        ASSERT_TRUE(KeepsWhatTheRulesKeep(bytes, blockSize, GetParam().rules))
            << "at byte " << at << " of " << size;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PlantedTest,
    testing::Values(Planted{"Lf", "\n", kPosix}, Planted{"CrLf", "\r\n", kPosix},
                    Planted{"LoneCr", "\r", kPosix}, Planted{"CrCrLf", "\r\r\n", kPosix},
                    Planted{"LfCr", "\n\r", kPosix}, Planted{"TwoCrLfs", "\r\n\r\n", kPosix},
                    Planted{"TwoLfs", "\n\n", kPosix}, Planted{"CtrlZ", "\x1a", kWindows},
                    Planted{"CrThenCtrlZ",
                            "\r\x1a"
                            "\n",
                            kWindows},
                    Planted{"CrLfThenCtrlZ", "\r\n\x1a", kWindows}),
    [](const testing::TestParamInfo<Planted>& test) { return test.param.what; });

// Text made mostly of CRs and LFs, cut into blocks of every size up to beyond the
// widest chunk.
TEST(LineEndRemoverTest, DenseLineEndsInBlocksOfEverySize) {
  std::mt19937 random(7);
  std::string bytes;
  for (int i = 0; i < 400; ++i) {
    bytes += "a\r\n"[random() % 3];
  }
  for (std::size_t blockSize = 1; blockSize <= 70; ++blockSize) {
    ASSERT_TRUE(KeepsWhatTheRulesKeep(bytes, blockSize, kPosix));
  }
}

// Lines whose lengths change between read blocks, so that every way of handling a
// block, for short lines and for long ones, meets the others at block edges.
struct Shape {
  const char* what;
  std::size_t shortest;
  std::size_t longest;
  const char* lineEnd;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.what; }

std::string Lines(std::mt19937& random, std::size_t bytes, const Shape& shape) {
  std::string text;
  while (text.size() < bytes) {
    const std::size_t length = shape.shortest + random() % (shape.longest - shape.shortest + 1);
    for (std::size_t i = 0; i < length; ++i) {
      // A lone CR now and then, which is text.
      text += random() % 50 == 0 ? '\r' : static_cast<char>('a' + random() % 26);
    }
    text += shape.lineEnd;
  }
  return text;
}

class ShapeTest : public testing::TestWithParam<std::vector<Shape>> {};

TEST_P(ShapeTest, KeepsWhatTheRulesKeep) {
  std::mt19937 random(11);
  std::string bytes;
  for (const Shape& shape : GetParam()) {
    bytes += Lines(random, 200'000, shape);
  }
  for (const std::size_t blockSize : {std::size_t{1} << 16, std::size_t{4099}}) {
    EXPECT_TRUE(KeepsWhatTheRulesKeep(bytes, blockSize, kPosix));
  }
}

constexpr Shape kEightBytes{"EightBytes", 8, 8, "\n"};
constexpr Shape kShortCrLf{"ShortCrLf", 1, 12, "\r\n"};
constexpr Shape kMiddle{"Middle", 60, 90, "\n"};
constexpr Shape kLongCrLf{"LongCrLf", 120, 1000, "\r\n"};
constexpr Shape kHuge{"Huge", 150'000, 150'000, "\n"};

INSTANTIATE_TEST_SUITE_P(Texts, ShapeTest,
                         testing::Values(std::vector{kEightBytes}, std::vector{kShortCrLf},
                                         std::vector{kMiddle}, std::vector{kLongCrLf},
                                         std::vector{kHuge, kShortCrLf, kLongCrLf, kEightBytes},
                                         std::vector{kEightBytes, kHuge, kMiddle, kHuge}),
                         [](const testing::TestParamInfo<std::vector<Shape>>& test) {
                           std::string name;
                           for (const Shape& shape : test.param) {
                             name += shape.what;
                           }
                           return name;
                         });

TEST(LineEndRemoverTest, NothingIsKeptOnceTheTextHasEnded) {
  LineEndRemover remover(kWindows);
  char out[LineEndRemover::Room(8)];

  EXPECT_EQ(remover.Remove("ab\ncd\x1a\n", out), 4u);
  EXPECT_TRUE(remover.ended());
  EXPECT_EQ(remover.Remove("ef\ngh\n", out), 0u);
  EXPECT_EQ(remover.Finish(out), 0u);
  EXPECT_EQ(remover.lineEnds(), 1);
}

TEST(LineEndRemoverTest, NothingIsCountedOnceTheTextHasEnded) {
  LineEndRemover remover(kWindows);

  EXPECT_EQ(remover.Count("ab\ncd\r\x1a\n"), 5u);
  EXPECT_TRUE(remover.ended());
  EXPECT_EQ(remover.Count("ef\ngh\n"), 0u);
  EXPECT_EQ(remover.FinishCount(), 0u);
  EXPECT_EQ(remover.lineEnds(), 1);
}

}  // namespace
