// Texts written in capitals alone, as headings and warnings are, which the language
// models see too seldom to read well: the guess reads them in small letters instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// `text`, UTF-8, with its capitals made small, when it holds two capitals or more and
// no small letter; nothing otherwise. The letters that change are those of ASCII, of
// Latin-1, and of the Cyrillic and Greek alphabets; every other byte stays as it is,
// and so does a byte that is not part of valid UTF-8.
std::optional<std::string> InSmallLetters(std::string_view text);
