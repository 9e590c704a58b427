// The kernel the suite runs with, called on its own to remove and to count, against the
// rules written out byte by byte: line ends and CRs at every place where its chunks can
// cut them, and every byte under every shift, bytes that a shift turns into a line end
// among them.
#include "core/kernels/kernels.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>

#include "output_model.h"
#include "same_bytes.h"
#include "text_model.h"

namespace {

// The text and the room for what the kernel writes are allocations of exactly the sizes
// it is promised, so that the sanitizers see any read or write past either.
testing::AssertionResult KeepsWhatTheRulesKeep(std::string_view bytes, std::uint8_t shift) {
  const auto text = std::make_unique_for_overwrite<char[]>(bytes.size());
  bytes.copy(text.get(), bytes.size());
  const auto out = std::make_unique_for_overwrite<char[]>(bytes.size() + kKernelSlack);

  const Kept kept = ChosenKernel().removeLineEnds({text.get(), bytes.size()}, shift, out.get());
  const Kept counted = ChosenKernel().countLineEnds({text.get(), bytes.size()});

  const ModelText expected = LoadByTheRules(bytes, /*endsAtCtrlZ=*/false);
  if (kept.lineEnds != expected.lines - 1) {
    return testing::AssertionFailure()
           << kept.lineEnds << " line ends where " << expected.lines - 1 << " were expected";
  }
  if (counted.lineEnds != kept.lineEnds || counted.bytes != expected.content.size()) {
    return testing::AssertionFailure() << "counted " << counted.lineEnds << " line ends and "
                                       << counted.bytes << " bytes where " << expected.lines - 1
                                       << " and " << expected.content.size() << " were expected";
  }
  return SameBytes({out.get(), kept.bytes}, ShiftBytes(expected.content, shift));
}

// Texts of every length up to two of the widest kernel's 64-byte chunks, their one byte
// further on, and a tail for the portable kernel, so that the step from one chunk to the
// next is taken too.
constexpr std::size_t kLongestText = 2 * 64 + 12;

struct Planted {
  const char* what;
  std::string bytes;
};

struct Shift {
  const char* what;
  std::uint8_t amount;
};

const Planted kPlanted[] = {
    {"Lf", "\n"},     {"CrLf", "\r\n"},         {"LoneCr", "\r"},   {"CrCrLf", "\r\r\n"},
    {"LfCr", "\n\r"}, {"TwoCrLfs", "\r\n\r\n"}, {"TwoLfs", "\n\n"},
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.what; }
void PrintTo(const Shift& shift, std::ostream* out) { *out << shift.what; }

// The text around the planted bytes is of 'a's.
const Shift kShifts[] = {
    {"None", 0},
    {"One", 1},
    {"Half", 0x80},
    {"AllButOne", 0xff},
    {"TextToLf", static_cast<std::uint8_t>('\n' - 'a')},
    {"TextToCr", static_cast<std::uint8_t>('\r' - 'a')},
    {"CrToLf", static_cast<std::uint8_t>('\n' - '\r')},
    {"LfToCr", static_cast<std::uint8_t>('\r' - '\n')},
};

// A few bytes planted in a run of text, at every place in texts of every length.
class KernelPlantedTest : public testing::TestWithParam<std::tuple<Planted, Shift>> {};

TEST_P(KernelPlantedTest, KeepsWhatTheRulesKeepWhereverItFalls) {
  const auto& [planted, shift] = GetParam();
  for (std::size_t size = planted.bytes.size(); size <= kLongestText; ++size) {
    for (std::size_t at = 0; at + planted.bytes.size() <= size; ++at) {
      std::string bytes(size, 'a');
      bytes.replace(at, planted.bytes.size(), planted.bytes);
      ASSERT_TRUE(KeepsWhatTheRulesKeep(bytes, shift.amount)) << "at byte " << at << " of " << size;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, KernelPlantedTest,
                         testing::Combine(testing::ValuesIn(kPlanted), testing::ValuesIn(kShifts)),
                         [](const testing::TestParamInfo<std::tuple<Planted, Shift>>& test) {
                           return std::string(std::get<0>(test.param).what) + "_" +
                                  std::get<1>(test.param).what;
                         });

// Bytes of every value, CRs and LFs more often than the others, in texts of every length,
// under every shift.
TEST(KernelTest, EveryByteUnderEveryShift) {
  std::mt19937 random(5);
  std::string bytes;
  for (std::size_t i = 0; i < kLongestText; ++i) {
    const unsigned draw = random() % 320;
    bytes += draw < 256 ? static_cast<char>(draw) : "\r\n"[draw % 2];
  }
  for (unsigned shift = 0; shift < 256; ++shift) {
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
      ASSERT_TRUE(KeepsWhatTheRulesKeep(std::string_view(bytes).substr(0, size),
                                        static_cast<std::uint8_t>(shift)))
          << "under shift " << shift << ", " << size << " bytes";
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The kernels found are those that the compiler's own check of the processor says it
// runs, so that a kernel is neither run where it cannot be nor left out where it can.
TEST(KernelChoiceTest, FindsTheKernelsThisProcessorRuns) {
  __builtin_cpu_init();
  const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
  const struct {
    KernelName kernel;
    bool runs;
  } kCases[] = {
      {KernelName::kPortable, true},
      {KernelName::kSsse3, __builtin_cpu_supports("ssse3") != 0},
      {KernelName::kAvx2, __builtin_cpu_supports("avx2") != 0 && popcnt},
      {KernelName::kVbmi2, __builtin_cpu_supports("avx512bw") != 0 &&
                               __builtin_cpu_supports("avx512vbmi2") != 0 && popcnt},
  };
  for (const auto& [kernel, runs] : kCases) {
    EXPECT_EQ(FindKernel(kernel) != nullptr, runs) << "kernel " << static_cast<int>(kernel);
  }
}
#endif

}  // namespace
