// The single-byte encodings quillrot-guess reads, made from Python's codecs by
// tools/make-encoding-tables, which writes encodings.cpp beside this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

struct SingleByteTable {
  const char* name;
  // The character of each byte from 0x80 up, as a code point; 0 where there is none.
  const std::uint16_t* upper;
  // A set of 256 bits, the lowest byte's first: the capitals whose small letters are
  // the bytes 32 above them.
  const std::uint8_t* capitals;
  // True where the page's letters, less 128, are the Latin letters that sound alike.
  bool latinAt128;
};

extern const SingleByteTable kSingleByteTables[];
extern const std::size_t kSingleByteTableCount;
