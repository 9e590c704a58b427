// The language models quillrot-guess scores shifts by, made from the message catalogues
// Debian packages ship by tools/make-guess-tables, which writes tables.cpp beside this
// header. Every value is the natural logarithm of a chance times kLogScale, rounded, so
// that a text's score is a sum of integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr double kLogScale = 1024;

// One language's chances of each byte on its own, given the byte before it and given
// the two before it. Only what training saw is listed; the chance of anything else
// follows from the share that its context leaves to what it did not see.
struct LanguageModel {
  const char* name;
  std::span<const std::int16_t, 256> bytes;
  // The pairs seen, grouped by their first byte a: their second bytes, ascending, and
  // their chances are at pairStart[a] up to pairStart[a + 1].
  std::span<const std::uint32_t, 257> pairStart;
  std::span<const std::uint8_t> pairSecond;
  std::span<const std::int16_t> pairValue;
  // A pair not seen has the chance of its second byte plus this share of its first.
  std::span<const std::int16_t, 256> pairUnseen;
  // The triples seen twice or more, grouped by their first two bytes, which are listed
  // ascending in tripleContext: those of context i are at tripleStart[i] up to
  // tripleStart[i + 1], by their last byte, ascending.
  std::span<const std::uint16_t> tripleContext;
  std::span<const std::uint32_t> tripleStart;
  // A triple not seen has the chance of its last two bytes as a pair, plus this share
  // of its context when the context is listed.
  std::span<const std::int16_t> tripleUnseen;
  std::span<const std::uint8_t> tripleLast;
  std::span<const std::int16_t> tripleValue;
};

extern const LanguageModel kLanguages[];
extern const std::size_t kLanguageCount;

// A text in any of the languages: the chances of each language averaged, of each byte
// on its own and of each pair, by the first byte times 256 plus the second. Every pair
// is listed, so that scoring a text under all shifts costs one look-up a pair a shift.
extern const std::int16_t kAnyLanguageBytes[256];
extern const std::int16_t kAnyLanguagePairs[256 * 256];

// How often each difference between neighbouring bytes occurs in the training texts
// of all languages together, by the difference as a byte.
extern const std::uint32_t kDifferenceCounts[256];
