// Texts written in capitals alone, as headings and warnings are, which the language
// models see too seldom to read well: the guess reads them in small letters instead.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class Case { kNone, kCapital, kSmall };

// The first character of UTF-8 text that is not empty, as far as its case goes: how
// many bytes it takes (one for a byte that starts no valid character), and for a
// capital, the bytes of its small letter, as many. The letters with a case are those
// of ASCII, of Latin-1, and of the Cyrillic and Greek alphabets; every other character
// has none.
struct Letter {
  Case letterCase = Case::kNone;
  std::size_t size = 1;
  std::array<char, 2> small{};
};
Letter FirstLetter(std::string_view text);

// `text`, UTF-8, with its capitals made small, when it holds two capitals or more and
// no small letter; nothing otherwise. Every byte but a capital's stays as it is.
std::optional<std::string> InSmallLetters(std::string_view text);
