#include "guess/letter_case.h"

namespace {

enum class Case { kNone, kCapital, kSmall };

// The case of the character that starts with `lead`, followed by `next` when it takes
// two bytes, and the bytes of its small letter when it is a capital.
struct Letter {
  Case letterCase = Case::kNone;
  unsigned char lead = 0;
  unsigned char next = 0;
};

Letter TwoByteLetter(unsigned char lead, unsigned char next) {
  if (next < 0x80 || next > 0xbf) {
    return {};
  }
  switch (lead) {
    case 0xc3:  // Latin-1: À to Þ, but ×; à to ÿ, but ÷
      if (next >= 0x80 && next <= 0x9e && next != 0x97) {
        return {Case::kCapital, lead, static_cast<unsigned char>(next + 0x20)};
      }
      return {next >= 0x9f && next != 0xb7 ? Case::kSmall : Case::kNone, lead, next};
    case 0xd0:  // Cyrillic: Ѐ to Џ, А to Я; а to п
      if (next <= 0x8f) {
        return {Case::kCapital, 0xd1, static_cast<unsigned char>(next + 0x10)};
      }
      if (next <= 0x9f) {
        return {Case::kCapital, lead, static_cast<unsigned char>(next + 0x20)};
      }
      if (next <= 0xaf) {
        return {Case::kCapital, 0xd1, static_cast<unsigned char>(next - 0x20)};
      }
      return {Case::kSmall, lead, next};
    case 0xd1:  // Cyrillic: р to я, ѐ to џ
      return {next <= 0x9f ? Case::kSmall : Case::kNone, lead, next};
    case 0xce:  // Greek: Α to Ω, but the gap at 0xa2; ά to ο
      if (next >= 0x91 && next <= 0x9f) {
        return {Case::kCapital, lead, static_cast<unsigned char>(next + 0x20)};
      }
      if (next >= 0xa0 && next <= 0xa9 && next != 0xa2) {
        return {Case::kCapital, 0xcf, static_cast<unsigned char>(next - 0x20)};
      }
      return {next >= 0xac ? Case::kSmall : Case::kNone, lead, next};
    case 0xcf:  // Greek: π to ώ
      return {next <= 0x8e ? Case::kSmall : Case::kNone, lead, next};
    default:
      return {Case::kNone, lead, next};
  }
}

}  // namespace

std::optional<std::string> InSmallLetters(std::string_view text) {
  std::string small;
  small.reserve(text.size());
  int capitals = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 'a' && byte <= 'z') {
      return std::nullopt;
    }
    if (byte >= 'A' && byte <= 'Z') {
      ++capitals;
      small += static_cast<char>(byte + 0x20);
      continue;
    }
    if (byte >= 0xc2 && byte <= 0xdf && i + 1 < text.size()) {
      const Letter letter = TwoByteLetter(byte, static_cast<unsigned char>(text[i + 1]));
      if (letter.letterCase == Case::kSmall) {
        return std::nullopt;
      }
      if (letter.letterCase == Case::kCapital) {
        ++capitals;
        small += static_cast<char>(letter.lead);
        small += static_cast<char>(letter.next);
        ++i;
        continue;
      }
    }
    small += text[i];
  }
  if (capitals < 2) {
    return std::nullopt;
  }
  return small;
}
