// The progress line: what it says, when it is drawn, how it covers the one before and
// how it is erased, against a clock the tests move; and the size it counts up to.
#include "quillrot/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes_text.h"
#include "quillrot/output_format.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;

struct BytesCase {
  std::uint64_t bytes;
  const char* shown;
};

class HumanBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(HumanBytesTest, ShowsBinaryUnitsWithOneDecimalBelowTen) {
  EXPECT_EQ(HumanBytes(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HumanBytesTest,
    testing::Values(BytesCase{0, "0 B"}, BytesCase{1023, "1023 B"}, BytesCase{1024, "1.0 KiB"},
                    BytesCase{1536, "1.5 KiB"},
                    // 9.949 KiB keeps its decimal, 9.95 KiB rounds to a whole 10.
                    BytesCase{10188, "9.9 KiB"}, BytesCase{10189, "10 KiB"},
                    BytesCase{999 * kKiB, "999 KiB"},
                    // Would round to 1000 KiB: the next unit instead.
                    BytesCase{999 * kKiB + 512, "1.0 MiB"}, BytesCase{812 * kMiB, "812 MiB"},
                    BytesCase{3 * kGiB + kGiB / 5, "3.2 GiB"},
                    BytesCase{5 * kGiB * kKiB, "5.0 TiB"}, BytesCase{UINT64_MAX, "16 EiB"}));

struct DurationCase {
  nanoseconds duration;
  const char* shown;
};

class HumanDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(HumanDurationTest, RoundsUpToWholeSeconds) {
  EXPECT_EQ(HumanDuration(GetParam().duration), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, HumanDurationTest,
    testing::Values(DurationCase{nanoseconds(0), "0 s"}, DurationCase{nanoseconds(1), "1 s"},
                    DurationCase{milliseconds(2001), "3 s"}, DurationCase{seconds(59), "59 s"},
                    DurationCase{seconds(60), "1 min 0 s"}, DurationCase{seconds(125), "2 min 5 s"},
                    DurationCase{seconds(3599), "59 min 59 s"},
                    DurationCase{seconds(3600), "1 h 0 min"},
                    DurationCase{seconds(3725), "1 h 2 min"}));

struct LineCase {
  const char* what;
  std::uint64_t done;
  std::uint64_t total;
  nanoseconds elapsed;
  const char* line;
  std::size_t room = SIZE_MAX;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

class ProgressLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ProgressLineTest, SaysShareAmountRateAndTimeLeft) {
  const LineCase& c = GetParam();
  EXPECT_EQ(ProgressLine(c.done, c.total, c.elapsed, c.room), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLineTest,
    testing::Values(LineCase{"AQuarter", kGiB, 4 * kGiB, seconds(2),
                             "  25% 1.0 GiB of 4.0 GiB, 512 MiB/s, 6 s left"},
                    LineCase{"ShareRoundsDown", 999, 1000, seconds(1),
                             "  99% 999 B of 1000 B, 999 B/s, 1 s left"},
                    LineCase{"TimeLeftRoundsUp", 3 * kMiB, 10 * kMiB, seconds(2),
                             "  30% 3.0 MiB of 10 MiB, 1.5 MiB/s, 5 s left"},
                    LineCase{"Done", 2 * kGiB, 2 * kGiB, seconds(8),
                             " 100% 2.0 GiB of 2.0 GiB, 256 MiB/s, 0 s left"},
                    LineCase{"MinutesLeft", 100 * kMiB, 12 * kGiB, seconds(10),
                             "   0% 100 MiB of 12 GiB, 10 MiB/s, 20 min 19 s left"},
                    // Nothing written yet: no rate to tell the time left by.
                    LineCase{"NothingYet", 0, kGiB, seconds(1), "   0% 0 B of 1.0 GiB, 0 B/s"},
                    LineCase{"NoTimeYet", 0, kGiB, nanoseconds(0), "   0% 0 B of 1.0 GiB"},
                    LineCase{"NothingToWrite", 0, 0, seconds(1), " 100% 0 B of 0 B, 0 B/s"},
                    // A file that grew while it was written: no time is left to say.
                    LineCase{"MoreDoneThanTheTotal", 3 * kMiB, 2 * kMiB, seconds(1),
                             " 150% 3.0 MiB of 2.0 MiB, 3.0 MiB/s"},
                    // Where the room runs short, the parts go from the last: the time left,
                    // the rate, the amount, then the share.
                    LineCase{"AllThatFitsExactly", kGiB, 4 * kGiB, seconds(2),
                             "  25% 1.0 GiB of 4.0 GiB, 512 MiB/s, 6 s left", 45},
                    LineCase{"NoRoomForTheTimeLeft", kGiB, 4 * kGiB, seconds(2),
                             "  25% 1.0 GiB of 4.0 GiB, 512 MiB/s", 44},
                    LineCase{"NoRoomForTheRate", kGiB, 4 * kGiB, seconds(2),
                             "  25% 1.0 GiB of 4.0 GiB", 34},
                    LineCase{"RoomForTheShareAlone", kGiB, 4 * kGiB, seconds(2), "  25%", 23},
                    LineCase{"NoRoomForTheShare", kGiB, 4 * kGiB, seconds(2), "", 4},
                    LineCase{"NoRoomAtAll", kGiB, 4 * kGiB, seconds(2), "", 0},
                    // A time left shorter than the rate is not shown without it.
                    LineCase{"NoTimeLeftWithoutTheRate", 3 * kMiB, 2 * kMiB, seconds(1),
                             " 150% 3.0 MiB of 2.0 MiB", 30}),
    [](const testing::TestParamInfo<LineCase>& test) { return test.param.what; });

// One step of a write: the clock moves on to `at`, then `added` bytes are counted, or
// the line is erased.
struct Step {
  milliseconds at;
  std::uint64_t added;
  bool erase = false;
  std::size_t columns = 0;  // of the terminal by then, 0 for a width not known
};

struct DrawingCase {
  const char* what;
  std::uint64_t total;
  std::vector<Step> steps;
  std::vector<std::string> drawn;  // each text handed to the console, in order
};

void PrintTo(const DrawingCase& c, std::ostream* out) { *out << c.what; }

class ProgressDrawingTest : public testing::TestWithParam<DrawingCase> {};

TEST_P(ProgressDrawingTest, DrawsAfterASecondAFewTimesASecond) {
  const DrawingCase& c = GetParam();
  nanoseconds now = seconds(100);  // the clock's fixed point is not the write's start
  std::size_t columns = 0;
  std::vector<std::string> drawn;
  Progress progress(
      c.total, [&now] { return now; },
      [&drawn](std::string_view text) { drawn.emplace_back(text); },
      [&columns] { return columns; });
  for (const Step& step : c.steps) {
    now = seconds(100) + step.at;
    columns = step.columns;
    if (step.erase) {
      progress.Erase();
    } else {
      progress.Add(step.added);
    }
  }
  EXPECT_EQ(drawn, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ProgressDrawingTest,
    testing::Values(
        DrawingCase{"NothingWithinASecond",
                    1000,
                    {{milliseconds(0), 100}, {milliseconds(500), 100}, {milliseconds(999), 100}},
                    {}},
        DrawingCase{"FirstAtASecondCountingAllBefore",
                    1000,
                    {{milliseconds(500), 100}, {milliseconds(1000), 400}},
                    {"\r  50% 500 B of 1000 B, 500 B/s, 1 s left"}},
        DrawingCase{
            "AgainOnlyAQuarterSecondAfter",
            4000,
            {{milliseconds(1000), 1000}, {milliseconds(1249), 1000}, {milliseconds(1250), 1000}},
            {"\r  25% 1000 B of 3.9 KiB, 1000 B/s, 3 s left",
             "\r  75% 2.9 KiB of 3.9 KiB, 2.3 KiB/s, 1 s left"}},
        // The rate falls to a shorter text: spaces cover what the longer one left.
        DrawingCase{"ShorterLineCoversTheLonger",
                    10000,
                    {{milliseconds(1000), 2000}, {milliseconds(10000), 0}},
                    {"\r  20% 2.0 KiB of 9.8 KiB, 2.0 KiB/s, 4 s left",
                     "\r  20% 2.0 KiB of 9.8 KiB, 200 B/s, 40 s left "}},
        DrawingCase{
            "EraseCoversTheLineWithSpaces",
            1000,
            {{milliseconds(1000), 500}, {milliseconds(1100), 0, true}},
            {"\r  50% 500 B of 1000 B, 500 B/s, 1 s left", "\r" + std::string(40, ' ') + "\r"}},
        DrawingCase{"EraseWithNothingDrawnDrawsNothing",
                    1000,
                    {{milliseconds(100), 500}, {milliseconds(200), 0, true}},
                    {}},
        // The width is read at each drawing: a terminal narrowed meanwhile gets a shorter
        // line, whose spaces stop short of its last column, and so does the erasure.
        DrawingCase{
            "FittedToTheWidthOfTheMoment",
            4000,
            {{milliseconds(1000), 1000, false, 80},
             {milliseconds(1250), 1000, false, 30},
             {milliseconds(1500), 0, false, 80},
             {milliseconds(1750), 0, false, 20},
             {milliseconds(1800), 0, true, 20}},
            {"\r  25% 1000 B of 3.9 KiB, 1000 B/s, 3 s left", "\r  50% 2.0 KiB of 3.9 KiB     ",
             "\r  50% 2.0 KiB of 3.9 KiB, 1.3 KiB/s, 2 s left", "\r  50%              ",
             "\r     \r"}},
        // A line as long as the terminal is wide would reach its last column.
        DrawingCase{"ShortOfTheLastColumn",
                    1000,
                    {{milliseconds(1000), 500, false, 41}, {milliseconds(1250), 0, false, 40}},
                    {"\r  50% 500 B of 1000 B, 500 B/s, 1 s left",
                     "\r  50% 500 B of 1000 B, 400 B/s         "}},
        DrawingCase{"NothingOnATerminalTooNarrowForTheShare",
                    1000,
                    {{milliseconds(1000), 500, false, 5}, {milliseconds(1100), 0, true, 5}},
                    {}},
        // Once nothing fits, the line drawn is erased, as far as the width lets.
        DrawingCase{"NarrowedTillNothingFits",
                    1000,
                    {{milliseconds(1000), 500, false, 80}, {milliseconds(1250), 0, false, 4}},
                    {"\r  50% 500 B of 1000 B, 500 B/s, 1 s left", "\r   \r"}}),
    [](const testing::TestParamInfo<DrawingCase>& test) { return test.param.what; });

// The total the progress counts up to is what the output format writes, so that the
// share ends at 100% exactly: under both platforms' line ends, with shifts that turn
// bytes of the text into LFs, and across the format's write blocks.
struct SizeCase {
  std::size_t textSize;
  std::int32_t shift;
  bool writesCrLf;
};

class OutputSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(OutputSizeTest, IsWhatTheFormatWrites) {
  const SizeCase& c = GetParam();
  std::string text(c.textSize, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>(i * 7 + i / 256);
  }
  const TextRules rules{.endsAtCtrlZ = c.writesCrLf, .writesCrLf = c.writesCrLf};
  const BytesText input(text);
  std::uint64_t written = 0;
  ASSERT_EQ(WriteShifted(input, c.shift, rules,
                         [&written](std::string_view bytes) {
                           written += bytes.size();
                           return true;
                         }),
            InputText::Reading::kDone);
  EXPECT_EQ(OutputSize(input, c.shift, rules), written);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputSizeTest,
    testing::Values(SizeCase{0, 5, false}, SizeCase{0, 0, true}, SizeCase{1000, 1, false},
                    SizeCase{1000, 1, true}, SizeCase{1000, -2147483647 - 1, true},
                    SizeCase{1000, 266, true}, SizeCase{1000, 0, false},
                    // Every byte value, -128 and 128 both turning 0x8A into an LF.
                    SizeCase{4096, 0, true}, SizeCase{(std::size_t{1} << 20) + 3, -1, true}));

}  // namespace
