// The models quillrot-guess scores shifts by, made from the message catalogues Debian
// packages ship, and from the headers under /usr/include, by tools/make-guess-tables
// (`make tables`), which writes them beside this header: their numbers in tables.bin,
// which the program holds as it is, and tables.cpp, which lays the tables below over
// it. Every value is a cost: the negative natural logarithm of a chance times
// kCostScale, rounded, in a byte, so that a text's score is a sum of small integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr double kCostScale = 10;

// What a model is of, which the guess names nowhere but which sets what it is
// measured against: written language in an alphabet (Latin, Cyrillic, Greek), in
// Chinese, Japanese or Korean characters, in another script, or code.
enum class ModelKind { kAlphabetic, kCjk, kScript, kCode };

// One language's chances of each byte on its own, given the byte before it, and given
// the two before it.
struct LanguageModel {
  const char* name;
  ModelKind kind;
  std::span<const std::uint8_t, 256> bytes;
  // A byte after `a` that has no row, or that the row does not list, has the cost of
  // the byte on its own plus pairUnseen[a].
  std::span<const std::uint8_t, 256> pairUnseen;
  // rowOf[a] is the row of the bytes after a, 256 costs in pairRows, or 255 when a is
  // too rare to have one.
  std::span<const std::uint8_t, 256> rowOf;
  std::span<const std::uint8_t> pairRows;
  // The triples that change the chance most, and the share that each of their
  // contexts leaves to the triples not listed, in one table of open addressing: a key
  // is the three bytes, the first highest, or 1 << 24 plus the two bytes of a context.
  // It lies at the slot its hash names or after it, with a check of 16 bits from
  // another hash; a check of 0 marks an empty slot. A triple not listed has the cost of
  // its last two bytes as a pair, plus its context's share when that is listed.
  std::span<const std::uint16_t> tripleChecks;
  std::span<const std::uint8_t> tripleCosts;
};

extern const LanguageModel kModels[];
extern const std::size_t kModelCount;

// A text in any of the languages: the highest chance any model gives each byte on
// its own and each pair, by the first byte times 256 plus the second. Every pair is
// listed, so that scoring a text under all shifts costs one look-up a pair a shift.
extern const std::span<const std::uint8_t, 256> kPooledBytes;
extern const std::span<const std::uint8_t, 256 * 256> kPooledPairs;

// How often each difference between neighbouring bytes occurs in the training texts
// of all the models together, by the difference as a byte.
extern const std::span<const std::uint32_t, 256> kDifferenceCounts;
