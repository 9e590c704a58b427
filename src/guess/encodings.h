// The encodings a text may be written in, as quillrot-guess reads them: UTF-8, UTF-16
// in either byte order, and the common 8-bit code pages of Windows, ISO, KOI8 and DOS.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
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
  // The bytes that are capital letters whose small letters are the bytes 32 above
  // them: A to Z in UTF-8, none in UTF-16.
  std::bitset<256> capitals;
  // True for a code page laid out so that its letters, less 128, are the Latin letters
  // that sound alike, as KOI8's Cyrillic is: a text in Latin capitals and the same text
  // 128 higher, read in this page, read alike.
  bool latinAt128 = false;
};

// Every encoding the guess reads: UTF-8, UTF-16LE, UTF-16BE, then the code pages, each
// ISO page before the Windows pages that read its texts alike. Where two read a text
// the same, the first of them names it.
std::span<const Encoding> Encodings();

const Encoding& Utf8Encoding();

// The encoding of that name, as the fourth column prints it; null when none has it.
const Encoding* EncodingNamed(std::string_view name);

// Appends `bytes`, read in `encoding`, to `out` as UTF-8, for the guess to score: UTF-8
// is copied as it is; what has no character (a byte the code page leaves undefined, a
// lone surrogate, an odd last byte) becomes the byte 0xFF, which no UTF-8 text holds.
// A UTF-16 byte-order mark at the start of `bytes` is left out.
//
// For UTF-16, `lost` is the byte that loading took out of the text wherever it stood,
// which puts the code units out of step. The letters of a script share their high byte
// (Latin's 0x00 to 0x02, Cyrillic's 0x04), or lie in the ranges of Chinese, Japanese
// and Korean (signs and kana, ideographs, syllables, full-width forms), which count as
// one script; so a unit is in step when it is a character of Latin-1 other than a
// control (but tab, LF and CR) or one of the script read last.
// Each unit is read by the first of these that fits:
//   - a high surrogate and a low one: their character;
//   - a unit in step, as it is; but one whose two bytes are each 0x00 or the script's,
//     as 0x0404 (Є) of Russian, which two high bytes make where the low byte between
//     them was lost, only when the unit after it is in step too;
//   - the next byte with `lost` put back as its low byte, if that makes a unit in step;
//   - with `lost` put back as its high byte, if that makes a unit in step, the text
//     has shown its script, and `lost` is 0x00 or that script's own high byte;
//   - a unit of another script followed by one of that script: as it is, and the text
//     is in that script from then on;
//   - with `lost` put back as its low byte, if the unit after it is in step and so is
//     the next, as it is or with `lost` put back as its low byte;
//   - the unit as it is.
// So the text comes back whole where `lost` was a low byte, or the high byte of its
// spaces and signs; not where it was the high byte of every letter (0x00 of English,
// 0x04 of Russian), which leaves no letter to show it, nor where it was a byte of
// Chinese, Japanese or Korean characters, which share no high byte. A text that lost nothing reads
// as it is, but for a rare unit out of step, such as a control character, that `lost` happens to
// mend.
//
// With `lostLeadsLetters`, the text is read as one whose letters had `lost` for their
// high byte, from its first unit on, as if their script had been shown: where loading
// took out the high byte of every letter (0x04 of Russian), the letters come back.
void AppendAsUtf8(const Encoding& encoding, std::string_view bytes, unsigned char lost,
                  std::string& out, bool lostLeadsLetters = false);

// True when `byte` may be the high byte that the letters of a script share in UTF-16,
// as 0x03 of Greek and 0x04 of Cyrillic are: of the scripts between Latin's and
// Chinese's.
bool MayLeadLetters(unsigned char byte);

// Appends the UTF-8 of `point`, a code point below 0x110000.
void AppendCodePoint(std::uint32_t point, std::string& out);

// The UTF-8 of a character of a code page: its bytes, then how many of them count.
struct Utf8Of {
  std::array<char, 3> bytes;
  std::size_t size;
};

// The UTF-8 of each byte of `encoding`, a code page, from 0x80 up, 0xFF where the page
// gives the byte no character (below 0x80, every page reads bytes as ASCII); made once,
// for every code page, when first asked for.
const std::array<Utf8Of, 128>& UpperInUtf8(const Encoding& encoding);

// True when `byte`, in a single-byte encoding or UTF-8, is a capital letter whose
// small letter is the byte 32 above it, as A and a are: a text of such capitals and
// the same text 32 higher read alike. False for UTF-16, where a shift moves the high
// bytes too.
bool HasSmallLetter32Above(const Encoding& encoding, unsigned char byte);

// A character of a text read in a single-byte encoding or UTF-16, and the bytes of the
// text it was read from, a byte put back among them.
struct Character {
  static constexpr std::uint32_t kNone = 0xffffffff;
  std::uint32_t point;  // kNone where the bytes hold no character
  std::array<unsigned char, 4> bytes;
  std::size_t size;  // of `bytes`
};

// Reads a text a character at a time, as AppendAsUtf8 reads it. UTF-8, which the guess
// hands on as it is, is read a byte at a time, each byte below 0x80 a character and
// each other byte none.
class CharacterReader {
 public:
  CharacterReader(const Encoding& encoding, std::string_view bytes, unsigned char lost,
                  bool lostLeadsLetters = false);

  // Reads the next character into `next`; false at the end of the text.
  bool Next(Character& next);

 private:
  static constexpr int kNoScript = -1;

  bool NextUtf16(Character& next);
  // Reads `point` from the next `size` bytes.
  bool Take(std::uint32_t point, std::size_t size, Character& next);
  // Reads `unit` from the next byte with `lost` put back as its low or its high byte.
  bool PutBack(std::uint32_t unit, bool lostIsLow, Character& next);
  // The code unit of two bytes that stand in this order in the text.
  std::uint32_t Unit(unsigned char first, unsigned char second) const;
  // The unit that `byte` and `lost` make, `lost` as its low or its high byte.
  std::uint32_t WithLost(unsigned char byte, bool lostIsLow) const;
  // The unit of the two bytes at `at`, if there are two.
  bool UnitAt(std::size_t at, std::uint32_t& unit) const;
  // True when there is a unit at `at` and it is a character of the script `script`.
  bool GoesOnInScript(std::size_t at, int script) const;
  // True when `unit` is what two high bytes make, standing together where the low byte
  // between them was lost: each of its bytes 0x00 or the script's, as 0x0404, Є, is
  // of Russian and 0x0009, tab, of Hindi. It is in step only when the unit after it is.
  bool MayBeTwoHighBytes(std::uint32_t unit) const;
  // Holds the units after `unit`, which was taken as in step, to its script, unless it
  // is a space or a sign of ASCII, which every script uses.
  void Follow(std::uint32_t unit);

  const Encoding& encoding_;
  std::string_view bytes_;
  unsigned char lost_;
  std::size_t at_ = 0;
  int script_ = kNoScript;  // of the letters read last, by their high byte
  // Where the letters are taken to have lost their high byte: its script, whatever the
  // letters read last.
  int lettersScript_ = kNoScript;
};
