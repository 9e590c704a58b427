/*
 * Shifts a run byte by byte, reading each before writing its place, so in-place calls work.
 */
#include "core/byte_shift.h"

void ShiftBytes(std::string_view from, ByteShift shift, char* to) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    to[i] = ShiftedByte(from[i], shift);
  }
}
