#include "guess/encodings.h"

#include <algorithm>
#include <array>
#include <vector>

#include "guess/generated/encodings.h"

namespace {

constexpr std::uint32_t kByteOrderMark = 0xfeff;

std::bitset<256> AsciiCapitals() {
  std::bitset<256> capitals;
  for (unsigned byte = 'A'; byte <= 'Z'; ++byte) {
    capitals.set(byte);
  }
  return capitals;
}

// The set as the tables keep it, 32 bytes of 8 bits, the lowest byte's first.
std::bitset<256> CapitalsOf(const std::uint8_t* set) {
  std::bitset<256> capitals;
  for (unsigned byte = 0; byte < 256; ++byte) {
    capitals[byte] = (set[byte >> 3] >> (byte & 7) & 1) != 0;
  }
  return capitals;
}

std::vector<Encoding> AllEncodings() {
  std::vector<Encoding> all = {{"UTF-8", EncodingKind::kUtf8, {}, AsciiCapitals()},
                               {"UTF-16LE", EncodingKind::kUtf16Le, {}, {}},
                               {"UTF-16BE", EncodingKind::kUtf16Be, {}, {}}};
  for (std::size_t i = 0; i < kSingleByteTableCount; ++i) {
    all.push_back({kSingleByteTables[i].name, EncodingKind::kSingleByte,
                   std::span<const std::uint16_t>(kSingleByteTables[i].upper, 128),
                   CapitalsOf(kSingleByteTables[i].capitals), kSingleByteTables[i].latinAt128});
  }
  return all;
}

inline bool IsSurrogate(std::uint32_t unit) { return unit >= 0xd800 && unit < 0xe000; }
inline bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xd800 && unit < 0xdc00; }
inline bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xdc00 && unit < 0xe000; }

// The scripts of Chinese, Japanese and Korean, whose characters do not share a high
// byte: their signs and kana, their ideographs, their syllables and their full-width
// forms, which one text mixes, count as one script.
constexpr int kCjkScript = 0x100;

inline bool IsCjk(std::uint32_t unit) {
  return (unit >= 0x3000 && unit < 0x3100) || (unit >= 0x3400 && unit < 0xa000) ||
         (unit >= 0xac00 && unit < 0xd7b0) || (unit >= 0xff00 && unit < 0xfff0);
}

// The high byte that the letters of the unit's script share: Latin's spread over 0x00
// to 0x02, which count as 0x00; or kCjkScript, which no byte is.
inline int ScriptOf(std::uint32_t unit) {
  if (IsCjk(unit)) {
    return kCjkScript;
  }
  const std::uint32_t high = unit >> 8;
  return high <= 2 ? 0 : static_cast<int>(high);
}

// True when `unit` is a character beyond Latin-1, which may start a script.
inline bool StartsScript(std::uint32_t unit) { return (unit >> 8) != 0 && !IsSurrogate(unit); }

// True when `unit` reads in step with a text whose letters are of the script `script`:
// a character of Latin-1 but for the controls other than tab, LF and CR, or one of
// the script's.
inline bool InStep(std::uint32_t unit, int script) {
  const std::uint32_t low = unit & 0xff;
  if ((unit >> 8) == 0) {
    return (low >= 0x20 && low != 0x7f && !(low >= 0x80 && low < 0xa0)) || low == '\t' ||
           low == '\n' || low == '\r';
  }
  return !IsSurrogate(unit) && ScriptOf(unit) == script;
}

// Writes the UTF-8 of `point` at `to`; returns where it ends.
char* PutCodePoint(std::uint32_t point, char* to) {
  if (point < 0x80) {
    *to++ = static_cast<char>(point);
  } else if (point < 0x800) {
    *to++ = static_cast<char>(0xc0 | point >> 6);
    *to++ = static_cast<char>(0x80 | (point & 0x3f));
  } else if (point < 0x10000) {
    *to++ = static_cast<char>(0xe0 | point >> 12);
    *to++ = static_cast<char>(0x80 | (point >> 6 & 0x3f));
    *to++ = static_cast<char>(0x80 | (point & 0x3f));
  } else {
    *to++ = static_cast<char>(0xf0 | point >> 18);
    *to++ = static_cast<char>(0x80 | (point >> 12 & 0x3f));
    *to++ = static_cast<char>(0x80 | (point >> 6 & 0x3f));
    *to++ = static_cast<char>(0x80 | (point & 0x3f));
  }
  return to;
}

}  // namespace

std::span<const Encoding> Encodings() {
  static const std::vector<Encoding> all = AllEncodings();
  return all;
}

const Encoding& Utf8Encoding() { return Encodings().front(); }

void AppendCodePoint(std::uint32_t point, std::string& out) {
  std::array<char, 4> bytes{};
  out.append(bytes.data(),
             static_cast<std::size_t>(PutCodePoint(point, bytes.data()) - bytes.data()));
}

const Encoding* EncodingNamed(std::string_view name) {
  for (const Encoding& encoding : Encodings()) {
    if (name == encoding.name) {
      return &encoding;
    }
  }
  return nullptr;
}

const std::array<Utf8Of, 128>& UpperInUtf8(const Encoding& encoding) {
  // The tables stand in the order of Encodings(), the other encodings' empty, so that
  // an encoding's place finds its table.
  static const std::vector<std::array<Utf8Of, 128>> tables = [] {
    std::vector<std::array<Utf8Of, 128>> made;
    made.reserve(Encodings().size());
    for (const Encoding& each : Encodings()) {
      std::array<Utf8Of, 128>& table = made.emplace_back();
      for (std::size_t i = 0; i < each.upper.size(); ++i) {
        std::string utf8 = "\xff";
        if (each.upper[i] != 0) {
          utf8.clear();
          AppendCodePoint(each.upper[i], utf8);
        }
        table[i].size = utf8.copy(table[i].bytes.data(), table[i].bytes.size());
      }
    }
    return made;
  }();
  return tables[static_cast<std::size_t>(&encoding - Encodings().data())];
}

void AppendAsUtf8(const Encoding& encoding, std::string_view bytes, unsigned char lost,
                  std::string& out, bool lostLeadsLetters) {
  if (encoding.kind == EncodingKind::kUtf8) {
    out += bytes;
    return;
  }
  if (encoding.kind == EncodingKind::kSingleByte) {
    // The ranking reads many shifts of a text in every code page: each byte's UTF-8 is
    // looked up, not made.
    const std::array<Utf8Of, 128>& upper = UpperInUtf8(encoding);
    const std::size_t start = out.size();
    out.resize(start + 3 * bytes.size());
    char* to = out.data() + start;
    for (const char next : bytes) {
      const auto byte = static_cast<unsigned char>(next);
      if (byte < 0x80) {
        *to++ = next;
      } else {
        const Utf8Of& character = upper[byte - 0x80];
        std::copy(character.bytes.begin(), character.bytes.end(), to);
        to += character.size;
      }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return;
  }
  // Each byte read gives at most three bytes of UTF-8: a unit of one byte and `lost`
  // put back, at most three; a surrogate pair of four, four.
  const std::size_t start = out.size();
  out.resize(start + 3 * bytes.size());
  char* to = out.data() + start;
  CharacterReader reader(encoding, bytes, lost, lostLeadsLetters);
  Character next{};
  while (reader.Next(next)) {
    if (next.point == Character::kNone) {
      *to++ = '\xff';
    } else {
      to = PutCodePoint(next.point, to);
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

bool HasSmallLetter32Above(const Encoding& encoding, unsigned char byte) {
  return encoding.capitals[byte];
}

bool MayLeadLetters(unsigned char byte) {
  return byte > 2 && ScriptOf(std::uint32_t{byte} << 8) == byte && byte < 0x30;
}

CharacterReader::CharacterReader(const Encoding& encoding, std::string_view bytes,
                                 unsigned char lost, bool lostLeadsLetters)
    : encoding_(encoding), bytes_(bytes), lost_(lost) {
  if (lostLeadsLetters && MayLeadLetters(lost)) {
    script_ = lost;
    lettersScript_ = lost;
  }
  std::uint32_t first = 0;
  if (encoding_.kind != EncodingKind::kSingleByte && encoding_.kind != EncodingKind::kUtf8 &&
      UnitAt(0, first) && first == kByteOrderMark) {
    at_ = 2;
  }
}

bool CharacterReader::Next(Character& next) {
  if (at_ >= bytes_.size()) {
    return false;
  }
  if (encoding_.kind == EncodingKind::kUtf16Le || encoding_.kind == EncodingKind::kUtf16Be) {
    return NextUtf16(next);
  }
  const auto byte = static_cast<unsigned char>(bytes_[at_++]);
  next.bytes = {byte};
  next.size = 1;
  if (byte < 0x80) {
    next.point = byte;
  } else if (encoding_.kind == EncodingKind::kSingleByte && encoding_.upper[byte - 0x80] != 0) {
    next.point = encoding_.upper[byte - 0x80];
  } else {
    next.point = Character::kNone;
  }
  return true;
}

inline std::uint32_t CharacterReader::Unit(unsigned char first, unsigned char second) const {
  return encoding_.kind == EncodingKind::kUtf16Le ? (std::uint32_t{second} << 8 | first)
                                                  : (std::uint32_t{first} << 8 | second);
}

inline std::uint32_t CharacterReader::WithLost(unsigned char byte, bool lostIsLow) const {
  return lostIsLow ? (std::uint32_t{byte} << 8 | lost_) : (std::uint32_t{lost_} << 8 | byte);
}

inline bool CharacterReader::UnitAt(std::size_t at, std::uint32_t& unit) const {
  if (at + 2 > bytes_.size()) {
    return false;
  }
  unit = Unit(static_cast<unsigned char>(bytes_[at]), static_cast<unsigned char>(bytes_[at + 1]));
  return true;
}

bool CharacterReader::NextUtf16(Character& next) {
  const auto first = static_cast<unsigned char>(bytes_[at_]);
  std::uint32_t unit = 0;
  const bool whole = UnitAt(at_, unit);
  std::uint32_t after = 0;
  if (whole && IsHighSurrogate(unit) && UnitAt(at_ + 2, after) && IsLowSurrogate(after)) {
    return Take(0x10000 + ((unit - 0xd800) << 10) + (after - 0xdc00), 4, next);
  }
  // A unit of two high bytes, or of Chinese, Japanese or Korean, whose ranges hold a
  // third of all units, is in step only when the unit after it is too.
  if (whole && InStep(unit, script_) &&
      ((!MayBeTwoHighBytes(unit) && ScriptOf(unit) != kCjkScript) || !UnitAt(at_ + 2, after) ||
       InStep(after, script_))) {
    Follow(unit);
    return Take(unit, 2, next);
  }
  const std::uint32_t lostLow = WithLost(first, true);
  if (InStep(lostLow, script_)) {
    Follow(lostLow);
    return PutBack(lostLow, true, next);
  }
  // Until a letter has shown the script's high byte, `lost` as the high byte would
  // make a unit of some script out of any byte; and it must be the script's own high
  // byte, as 0x01 of Latin is not, which a few letters have.
  const std::uint32_t lostHigh = WithLost(first, false);
  const int lettersScript = lettersScript_ != kNoScript ? lettersScript_ : script_;
  if (lettersScript != kNoScript && ScriptOf(lostHigh) == lost_ &&
      InStep(lostHigh, lettersScript)) {
    Follow(lostHigh);
    return PutBack(lostHigh, false, next);
  }
  // A unit of another script starts that script when the unit after it is of the
  // script too: a sign or a dash between spaces starts none.
  if (whole && StartsScript(unit) && GoesOnInScript(at_ + 2, ScriptOf(unit))) {
    Follow(unit);
    return Take(unit, 2, next);
  }
  // Put back where the text has not shown the script, `lost` needs more to bear it out
  // than a character of two alike bytes, as 0x7A7A of Chinese, would give: the unit
  // after it reads in step, and so does the next, as it is or with `lost` put back. It
  // starts no script, since it may be a sign, as ’ is. Nor does a unit of Chinese,
  // Japanese or Korean: a third of all units lie in their ranges, so three of them in
  // a row bear nothing out.
  std::uint32_t second = 0;
  std::uint32_t third = 0;
  const int script = ScriptOf(lostLow);
  if (StartsScript(lostLow) && script != kCjkScript && UnitAt(at_ + 1, second) &&
      InStep(second, script) &&
      (!UnitAt(at_ + 3, third) || InStep(third, script) ||
       InStep(WithLost(static_cast<unsigned char>(bytes_[at_ + 3]), true), script))) {
    return PutBack(lostLow, true, next);
  }
  if (!whole) {
    return Take(Character::kNone, 1, next);
  }
  return Take(IsSurrogate(unit) ? Character::kNone : unit, 2, next);
}

bool CharacterReader::Take(std::uint32_t point, std::size_t size, Character& next) {
  next.point = point;
  for (std::size_t i = 0; i < size; ++i) {
    next.bytes[i] = static_cast<unsigned char>(bytes_[at_ + i]);
  }
  next.size = size;
  at_ += size;
  return true;
}

bool CharacterReader::PutBack(std::uint32_t unit, bool lostIsLow, Character& next) {
  const auto byte = static_cast<unsigned char>(bytes_[at_]);
  // The low byte comes first in little-endian UTF-16.
  const bool lostFirst = lostIsLow == (encoding_.kind == EncodingKind::kUtf16Le);
  next.point = unit;
  next.bytes = {lostFirst ? lost_ : byte, lostFirst ? byte : lost_};
  next.size = 2;
  at_ += 1;
  return true;
}

bool CharacterReader::GoesOnInScript(std::size_t at, int script) const {
  std::uint32_t unit = 0;
  return UnitAt(at, unit) && InStep(unit, script) && ScriptOf(unit) == script;
}

bool CharacterReader::MayBeTwoHighBytes(std::uint32_t unit) const {
  const auto isHighByte = [&](std::uint32_t byte) {
    return byte == 0 || (script_ == 0 ? byte <= 2 : static_cast<int>(byte) == script_);
  };
  return isHighByte(unit >> 8) && isHighByte(unit & 0xff);
}

void CharacterReader::Follow(std::uint32_t unit) {
  const std::uint32_t low = unit & 0xff;
  // A space or a sign of ASCII, which every script uses, leaves the script as it is.
  if ((unit >> 8) != 0 || (low >= 'A' && low <= 'Z') || (low >= 'a' && low <= 'z') || low >= 0xc0) {
    script_ = ScriptOf(unit);
  }
}
