#include "guess/letter_case.h"

namespace {

// A letter of two bytes, `lead` and `next`, with the two bytes of its small letter
// when it is a capital.
Letter TwoByteLetter(unsigned char lead, unsigned char next) {
  const auto letter = [](Case letterCase, unsigned char smallLead, unsigned char smallNext) {
    return Letter{letterCase, 2, {static_cast<char>(smallLead), static_cast<char>(smallNext)}};
  };
  const auto uncased = letter(Case::kNone, 0, 0);
  switch (lead) {
    case 0xc3:  // Latin-1: À to Þ, but ×; à to ÿ, but ÷
      if (next <= 0x9e && next != 0x97) {
        return letter(Case::kCapital, lead, static_cast<unsigned char>(next + 0x20));
      }
      return next >= 0x9f && next != 0xb7 ? letter(Case::kSmall, 0, 0) : uncased;
    case 0xd0:  // Cyrillic: Ѐ to Џ, А to Я; а to п
      if (next <= 0x8f) {
        return letter(Case::kCapital, 0xd1, static_cast<unsigned char>(next + 0x10));
      }
      if (next <= 0x9f) {
        return letter(Case::kCapital, lead, static_cast<unsigned char>(next + 0x20));
      }
      if (next <= 0xaf) {
        return letter(Case::kCapital, 0xd1, static_cast<unsigned char>(next - 0x20));
      }
      return letter(Case::kSmall, 0, 0);
    case 0xd1:  // Cyrillic: р to я, ѐ to џ
      return next <= 0x9f ? letter(Case::kSmall, 0, 0) : uncased;
    case 0xce:  // Greek: Α to Ω, but the gap at 0xa2; ά to ο
      if (next >= 0x91 && next <= 0x9f) {
        return letter(Case::kCapital, lead, static_cast<unsigned char>(next + 0x20));
      }
      if (next >= 0xa0 && next <= 0xa9 && next != 0xa2) {
        return letter(Case::kCapital, 0xcf, static_cast<unsigned char>(next - 0x20));
      }
      return next >= 0xac ? letter(Case::kSmall, 0, 0) : uncased;
    case 0xcf:  // Greek: π to ώ
      return next <= 0x8e ? letter(Case::kSmall, 0, 0) : uncased;
    default:
      return uncased;
  }
}

}  // namespace

Letter FirstLetter(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text.front());
  if (byte >= 'A' && byte <= 'Z') {
    return {Case::kCapital, 1, {static_cast<char>(byte + 0x20)}};
  }
  if (byte >= 'a' && byte <= 'z') {
    return {Case::kSmall, 1, {}};
  }
  if (byte >= 0xc2 && byte <= 0xdf && text.size() > 1) {
    const auto next = static_cast<unsigned char>(text[1]);
    if (next >= 0x80 && next <= 0xbf) {
      return TwoByteLetter(byte, next);
    }
  }
  return {};
}

std::optional<std::string> InSmallLetters(std::string_view text) {
  std::string small;
  small.reserve(text.size());
  int capitals = 0;
  while (!text.empty()) {
    const Letter letter = FirstLetter(text);
    if (letter.letterCase == Case::kSmall) {
      return std::nullopt;
    }
    if (letter.letterCase == Case::kCapital) {
      ++capitals;
      small.append(letter.small.data(), letter.size);
    } else {
      small += text.substr(0, letter.size);
    }
    text.remove_prefix(letter.size);
  }
  if (capitals < 2) {
    return std::nullopt;
  }
  return small;
}
