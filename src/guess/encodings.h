// The encodings a text may be written in, as quillrot-guess reads them: UTF-8, UTF-16
// in either byte order, and the common 8-bit code pages of Windows, ISO, KOI8 and DOS.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class EncodingKind { kUtf8, kUtf16Le, kUtf16Be, kSingleByte };

struct Encoding {
  const char* name;  // as the fourth column prints it, "UTF-8" or "windows-1251"
  EncodingKind kind;
  // For a single-byte encoding, the character of each byte from 0x80 up, as a code
  // point, or 0 where the code page gives the byte none; empty for the others.
  std::span<const std::uint16_t> upper;
};

// Every encoding the guess reads, UTF-8 first. Where two read a text the same, the
// first of them names it.
std::span<const Encoding> Encodings();

const Encoding& Utf8Encoding();

// Appends `bytes`, read in `encoding`, to `out` as UTF-8, for the guess to score: UTF-8
// is copied as it is; what has no character (a byte the code page leaves undefined, a
// lone surrogate, an odd last byte) becomes the byte 0xFF, which no UTF-8 text holds.
// A byte-order mark at the start of `bytes` is left out. For UTF-16, `lost` is the byte
// that loading took out of the text wherever it stood: where the code units fall out
// of step, reading goes on as if one had stood there.
void AppendAsUtf8(const Encoding& encoding, std::string_view bytes, unsigned char lost,
                  std::string& out);

// True when `byte`, in a single-byte encoding or UTF-8, is a capital letter whose
// small letter is the byte 32 above it, as A and a are: a text of such capitals and
// the same text 32 higher read alike.
bool HasSmallLetter32Above(const Encoding& encoding, unsigned char byte);
