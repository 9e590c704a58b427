// Raising bytes by a shift: every byte value under shifts that wrap both ways, into
// another buffer and in place, and what a typed shift does to a byte.
#include "core/byte_shift.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Every byte value once, in order, so that each wraps past 255 under some shift.
std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

struct Typed {
  TypedShift typed;
  ByteShift byte;
};

class ByteShiftOfTest : public testing::TestWithParam<Typed> {};

TEST_P(ByteShiftOfTest, KeepsTheLowEightBits) {
  EXPECT_EQ(ByteShiftOf(GetParam().typed), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Shifts, ByteShiftOfTest,
                         testing::Values(Typed{0, 0}, Typed{1, 1}, Typed{-1, 255}, Typed{128, 128},
                                         Typed{-128, 128}, Typed{255, 255}, Typed{256, 0},
                                         Typed{257, 1}, Typed{-255, 1}, Typed{2'147'483'647, 255},
                                         Typed{-2'147'483'647 - 1, 0}));

class ShiftBytesTest : public testing::TestWithParam<TypedShift> {};

TEST_P(ShiftBytesTest, RaisesEveryByteModulo256) {
  const std::string bytes = EveryByte();
  const ByteShift shift = ByteShiftOf(GetParam());
  // Each byte's room of its own size, so that the sanitizers see a write past it.
  const auto out = std::make_unique_for_overwrite<char[]>(bytes.size());

  ShiftBytes(bytes, shift, out.get());

  for (int value = 0; value < 256; ++value) {
    EXPECT_EQ(static_cast<unsigned char>(out[value]), (value + GetParam() % 256 + 256) % 256)
        << "byte " << value;
  }
  std::string inPlace = bytes;
  ShiftBytes(inPlace, shift, inPlace.data());
  EXPECT_EQ(inPlace, std::string(out.get(), bytes.size()));
  ShiftBytes(inPlace, Undoing(shift), inPlace.data());
  EXPECT_EQ(inPlace, bytes);
}

INSTANTIATE_TEST_SUITE_P(Shifts, ShiftBytesTest, testing::Values(0, 1, -1, 127, -128, 255, 300));

TEST(ShiftBytesTest, LeavesAnEmptyRunAlone) {
  char untouched = 'x';
  ShiftBytes({}, 1, &untouched);
  EXPECT_EQ(untouched, 'x');
}

}  // namespace
