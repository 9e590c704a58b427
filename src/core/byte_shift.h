// Raising bytes by a shift, modulo 256: what quillrot does to every byte it writes, and
// what the guess undoes. A shift comes in two forms: the number the user typed, and
// what that number does to a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A shift as the user typed it: any signed 32-bit number, 0 asking for every shift.
using TypedShift = std::int32_t;

// A shift as it acts on a byte: adding it modulo 256. Typed shifts that differ by a
// multiple of 256 make the same one.
using ByteShift = std::uint8_t;

// What `typed` does to a byte: its low 8 bits, so that 1, 257 and -255 all raise a byte
// by one.
constexpr ByteShift ByteShiftOf(TypedShift typed) { return static_cast<ByteShift>(typed); }

// The shift that takes a byte raised by `shift` back to what it was.
constexpr ByteShift Undoing(ByteShift shift) { return static_cast<ByteShift>(0x100 - shift); }

// `byte` raised by `shift`, modulo 256.
constexpr char ShiftedByte(char byte, ByteShift shift) {
  return static_cast<char>(static_cast<unsigned char>(byte) + shift);
}

// Writes every byte of `from`, raised by `shift` modulo 256, to `to`, which has room for
// from.size() bytes. `to` may be from.data() itself, raising the bytes in place; it
// must not overlap `from` in any other way.
void ShiftBytes(std::string_view from, ByteShift shift, char* to);
