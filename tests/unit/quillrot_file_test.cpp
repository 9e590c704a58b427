// The files quillrot writes, as the guess recognises them: which starts hold a banner
// and a complete first header, and which bytes after it are the first section's text,
// however the file arrives in blocks, for one section, a sweep whole or cut short, and
// the Windows build's CR LF; and that same text as a source of the reading loop.
#include "guess/quillrot_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string Shifted(std::string text, int shift) {
  // Only the low 8 bits act on a byte; so no shift overflows.
  const auto low = static_cast<unsigned char>(shift);
  for (char& byte : text) {
    byte = static_cast<char>(static_cast<unsigned char>(byte) + low);
  }
  return text;
}

// Only LFs gain a CR; a CR already there is left alone, so CR LF in the input comes out as CR CR
// LF. Reading it back must drop just one CR for each LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (const char byte : text) {
    out += byte == '\n' ? "\r\n" : std::string(1, byte);
  }
  return out;
}

// What quillrot writes for `text` under each of `shifts`, as the Windows build writes it
// when `crLf`.
std::string Written(const std::string& text, const std::vector<int>& shifts, bool crLf = false) {
  std::string file = "QUILLROT (Tessarine) SHIFT:\n\n";
  for (const int shift : shifts) {
    // Each header brings its own two LFs, so four stand between the banner's colon and the first
    // "Shift:", while later headers follow the text before them directly.
    file += "\n\nShift: " + std::to_string(shift) + "\n---------------------\n";
    file += Shifted(text, shift);
  }
  // The line ends are converted last, over the whole file, so that LFs made by shifting text bytes
  // get their CR as well: 0x8A under -128 becomes 0x0A and is written as CR LF.
  return crLf ? WithCrLf(file) : file;
}

// The default of 257 sections runs from -128 to 128, whose two ends give the same bytes. Fewer
// sections stand for a sweep cut short: 140 of them end at shift 11.
std::vector<int> Sweep(int sections = 257) {
  std::vector<int> shifts;
  for (int shift = -128; shift < -128 + sections; ++shift) {
    shifts.push_back(shift);
  }
  return shifts;
}

struct Reading {
  bool recognised = false;
  bool crLf = false;
  int shift = 0;  // as written
  bool sweep = false;
  std::string text;  // the first section's
};

Reading Read(const std::string& file, std::size_t piece) {
  const std::optional<FirstHeader> header = ReadFirstHeader(file.substr(0, kFileStartBytes));
  if (!header) {
    return {};
  }
  Reading reading{true, header->crLf, header->written, false, ""};
  // Reduced once, to what acts on a byte.
  EXPECT_EQ(header->shift, static_cast<unsigned char>(header->written));
  EXPECT_EQ(header->mayBeSweep, header->written == -128);
  FirstSection section(header->crLf, header->mayBeSweep);
  for (std::size_t at = header->textAt; at < file.size() && !section.ended(); at += piece) {
    section.Add(std::string_view(file).substr(at, piece), reading.text);
  }
  section.Finish(reading.text);
  reading.sweep = section.sweep();
  return reading;
}

struct FileCase {
  const char* name;
  std::string file;
  Reading expected;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// Pairs each file with each block size. No name generator is given, so the case names may hold
// spaces and reach the output through PrintTo.
class QuillrotFileTest : public testing::TestWithParam<std::tuple<FileCase, std::size_t>> {};

TEST_P(QuillrotFileTest, ReadsTheFirstSection) {
  const auto& [c, piece] = GetParam();
  const Reading got = Read(c.file, piece);
  EXPECT_EQ(got.recognised, c.expected.recognised);
  EXPECT_EQ(got.crLf, c.expected.crLf);
  EXPECT_EQ(got.shift, c.expected.shift);
  EXPECT_EQ(got.sweep, c.expected.sweep);
  EXPECT_EQ(got.text, c.expected.text);
}

// The bytes of a file after its first header, at most `piece` at a time; after
// `failAfter` of them, a read fails instead.
class PiecesSource final : public ByteSource {
 public:
  PiecesSource(std::string_view bytes, std::size_t piece,
               std::size_t failAfter = std::string_view::npos)
      : bytes_(bytes), piece_(piece), failAfter_(failAfter) {}

  Read ReadInto(char* into, std::size_t size) override {
    if (given_ >= failAfter_) {
      return {0, Status::kFailed, std::error_code(EIO, std::generic_category())};
    }
    const std::size_t bytes =
        bytes_.copy(into, std::min({size, piece_, failAfter_ - given_}), given_);
    given_ += bytes;
    return {bytes, given_ == bytes_.size() ? Status::kEnded : Status::kMore};
  }

  std::size_t given() const { return given_; }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t failAfter_;
  std::size_t given_ = 0;
};

// The source's bytes, read `piece` at a time, until it ends or fails.
std::string ReadAll(ByteSource& source, std::size_t piece, ByteSource::Read& last) {
  std::string text;
  std::string block(piece, '\0');
  do {
    last = source.ReadInto(block.data(), block.size());
    text.append(block, 0, last.bytes);
  } while (last.status == ByteSource::Status::kMore);
  return text;
}

// Read as the guess reads it, through a source, each byte raised by one: the same text,
// however the file and the reader cut it.
TEST_P(QuillrotFileTest, IsTheTextOfItsSource) {
  const auto& [c, piece] = GetParam();
  const std::optional<FirstHeader> header = ReadFirstHeader(c.file.substr(0, kFileStartBytes));
  ASSERT_EQ(header.has_value(), c.expected.recognised);
  if (!header) {
    return;
  }
  PiecesSource rest(std::string_view(c.file).substr(header->textAt), piece);
  SectionSource section(rest, *header, 1);
  ByteSource::Read last{};
  EXPECT_EQ(ReadAll(section, std::max<std::size_t>(1, piece / 3), last),
            Shifted(c.expected.text, 1));
  EXPECT_EQ(last.status, ByteSource::Status::kEnded);
  EXPECT_EQ(section.sweep(), c.expected.sweep);
}

// The CR has no LF after it, so it must survive as text even in a Windows file, where the CR LF at
// the end is read as a single LF.
const std::string kText = "A letter, with a CR\r here";
// Bytes that the shifts of a sweep turn into LF and CR: the Windows build writes CR LF
// for each LF among them.
const std::string kLineEndsUnderShifts = "ends \x8a\x8d\x0a\x0d\x8d\x8a";
// Where the first header's shift stands: after the banner and "\n\nShift: ".
constexpr std::size_t kShiftAt = 29 + 9;
// It looks like a sweep's second header, but a real second section would repeat the first
// section's bytes, each raised by one. The cases shift it by 128 first, so that section -128 holds
// it in the clear.
const std::string kHeaderInText = "\n\nShift: -127\n---------------------\nnot raised by one";

INSTANTIATE_TEST_SUITE_P(
    Layouts, QuillrotFileTest,
    testing::Combine(
        testing::Values(
            FileCase{
                "one section", Written(kText, {3}), {true, false, 3, false, Shifted(kText, 3)}},
            FileCase{"a shift beyond a byte",
                     Written(kText, {300}),
                     {true, false, 300, false, Shifted(kText, 300)}},
            FileCase{"the lowest shift",
                     Written(kText, {INT32_MIN}),
                     {true, false, INT32_MIN, false, kText}},
            FileCase{"the highest shift",
                     Written(kText, {INT32_MAX}),
                     {true, false, INT32_MAX, false, Shifted(kText, -1)}},
            FileCase{"a whole sweep",
                     Written(kText, Sweep()),
                     {true, false, -128, true, Shifted(kText, -128)}},
            FileCase{"a sweep of two sections",
                     Written(kText, Sweep(2)),
                     {true, false, -128, true, Shifted(kText, -128)}},
            FileCase{"a sweep cut inside its second section",
                     Written(kText, Sweep(2)).substr(0, Written(kText, Sweep(2)).size() - 5),
                     {true, false, -128, true, Shifted(kText, -128)}},
            FileCase{
                "a sweep of an empty text", Written("", Sweep()), {true, false, -128, true, ""}},
            FileCase{"one section of -128 that holds the next header",
                     Written(Shifted(kHeaderInText, 128), {-128}),
                     {true, false, -128, false, kHeaderInText}},
            FileCase{"one long section of -128 that holds the next header",
                     Written(Shifted(std::string(5000, 'x') + kHeaderInText, 128), {-128}),
                     {true, false, -128, false, std::string(5000, 'x') + kHeaderInText}},
            FileCase{"a sweep whose first section holds the next header",
                     Written(Shifted(kHeaderInText, 128), Sweep(3)),
                     {true, false, -128, true, kHeaderInText}},
            FileCase{"one section from Windows",
                     Written(kText + "\n", {0}, true),
                     {true, true, 0, false, kText + "\n"}},
            FileCase{"a sweep from Windows, with shifted bytes made line ends",
                     Written(kLineEndsUnderShifts, Sweep(), true),
                     {true, true, -128, true, Shifted(kLineEndsUnderShifts, -128)}},
            FileCase{"a Windows sweep cut short",
                     Written(kLineEndsUnderShifts, Sweep(140), true),
                     {true, true, -128, true, Shifted(kLineEndsUnderShifts, -128)}},
            FileCase{"a banner and no header", "QUILLROT (Tessarine) SHIFT:\n\nDear reader", {}},
            FileCase{"a header cut short", Written(kText, {3}).substr(0, 40), {}},
            FileCase{"a header without its rule",
                     "QUILLROT (Tessarine) SHIFT:\n\n\n\nShift: 3\n-----\ntext",
                     {}},
            FileCase{
                "a shift with a plus sign", Written(kText, {3}).replace(kShiftAt, 1, "+3"), {}},
            FileCase{
                "a shift with a leading zero", Written(kText, {3}).replace(kShiftAt, 1, "03"), {}},
            FileCase{"a shift of minus zero", Written(kText, {3}).replace(kShiftAt, 1, "-0"), {}},
            FileCase{"a shift past any int",
                     Written(kText, {3}).replace(kShiftAt, 1, "99999999999"),
                     {}},
            FileCase{"a Windows banner before a POSIX header",
                     "QUILLROT (Tessarine) SHIFT:\r\n\r\n" + Written(kText, {3}).substr(29),
                     {}},
            FileCase{"plain text", "Dear reader, QUILLROT (Tessarine) SHIFT:\n\n", {}}),
        testing::Values(1, 7, 1 << 16)));

// A sweep is as long as 257 of its first sections: reading it ends with the first.
TEST(SectionSourceTest, ReadsNoFurtherThanTheEndOfASweepsFirstSection) {
  const std::string text = "A short text";
  const std::string file = Written(text, Sweep());
  const std::optional<FirstHeader> header = ReadFirstHeader(file);
  ASSERT_TRUE(header);
  PiecesSource rest(std::string_view(file).substr(header->textAt), 7);
  SectionSource section(rest, *header, 0);
  ByteSource::Read last{};
  EXPECT_EQ(ReadAll(section, 5, last), Shifted(text, -128));
  EXPECT_TRUE(section.sweep());
  // The second section, and the third header that shows it is one, at most.
  EXPECT_LE(rest.given(), 3 * (text.size() + 40));
}

TEST(SectionSourceTest, FailedReadGivesItsError) {
  const std::string file = Written(std::string(1000, 'x'), {5});
  const std::optional<FirstHeader> header = ReadFirstHeader(file);
  ASSERT_TRUE(header);
  for (const std::size_t failAfter : {std::size_t{0}, std::size_t{1}, std::size_t{600}}) {
    PiecesSource rest(std::string_view(file).substr(header->textAt), 100, failAfter);
    SectionSource section(rest, *header, 0);
    ByteSource::Read last{};
    const std::string text = ReadAll(section, 64, last);
    EXPECT_EQ(last.status, ByteSource::Status::kFailed) << failAfter;
    EXPECT_EQ(last.error, std::error_code(EIO, std::generic_category())) << failAfter;
    EXPECT_LE(text.size(), failAfter);
  }
}

// Shifts that differ by 256 change bytes alike, so -300 becomes -300 + 256 = -44 and 129 becomes
// 129 - 256 = -127. Of the two names for half a turn, 128 is expected, not -128.
TEST(ColumnTest, ShiftToGiveNamesNoChange256) {
  EXPECT_EQ(ShiftToGive(0), 256);
  EXPECT_EQ(ShiftToGive(256), 256);
  EXPECT_EQ(ShiftToGive(-300), -44);
  EXPECT_EQ(ShiftToGive(128), 128);
  EXPECT_EQ(ShiftToGive(-128), 128);
  EXPECT_EQ(ShiftToGive(129), -127);
}

// The expected labels are the shift taken modulo 256 into 0 to 255, less 128: -1 is 255, which
// gives 127, and both 128 and -128 give 0.
TEST(ColumnTest, SweepLabelNamesTheSectionFromMinus128) {
  EXPECT_EQ(SweepLabel(0), -128);
  EXPECT_EQ(SweepLabel(128), 0);
  EXPECT_EQ(SweepLabel(-128), 0);
  EXPECT_EQ(SweepLabel(255), 127);
  EXPECT_EQ(SweepLabel(-1), 127);
  EXPECT_EQ(SweepLabel(1), -127);
}

}  // namespace
