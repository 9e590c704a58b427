// The counts quillrot-guess scores shifts by: for each language, how often each byte,
// each pair of neighbouring bytes and each run of three occurs in text written in it. Made from the
// text Debian packages ship by tools/make-guess-tables, which writes tables.cpp beside this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct PairCount {
  std::uint16_t pair;  // the first byte times 256, plus the second
  std::uint32_t count;
};

struct TripleCount {
  std::uint32_t triple;  // the three bytes, first byte highest
  std::uint32_t count;
};

struct LanguageCounts {
  const char* name;
  std::span<const std::uint32_t, 256> bytes;
  // Only the pairs that occur, in ascending order of `pair`.
  std::span<const PairCount> pairs;
  // Only the triples that occur more than once, in ascending order of `triple`.
  std::span<const TripleCount> triples;
};

extern const LanguageCounts kLanguageCounts[];
extern const std::size_t kLanguageCount;
