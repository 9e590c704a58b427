// The text a LineEndRemover keeps when bytes arrive a block at a time, in the form of
// the rules' own text so that the two compare directly. For the unit tests and the
// loader fuzzer, which link the tool's code.
#pragma once

#include <memory>
#include <string_view>

#include "core/line_ends.h"
#include "text_model.h"

// Feeds `bytes` to one remover under `shift` in blocks of `blockSize`. Each block, and
// the room for what it keeps, is an allocation of exactly its size, so that the
// sanitizers see any read or write past either.
inline ModelText StreamedText(std::string_view bytes, std::size_t blockSize, TextRules rules,
                              std::uint8_t shift = 0) {
  LineEndRemover remover(rules, shift);
  ModelText text;
  for (std::size_t at = 0; at < bytes.size(); at += blockSize) {
    const std::string_view piece = bytes.substr(at, blockSize);
    const auto block = std::make_unique_for_overwrite<char[]>(piece.size());
    piece.copy(block.get(), piece.size());
    const auto out = std::make_unique_for_overwrite<char[]>(LineEndRemover::Room(piece.size()));
    text.content.append(out.get(), remover.Remove({block.get(), piece.size()}, out.get()));
  }
  char last = 0;
  text.content.append(&last, remover.Finish(&last));
  text.lines = remover.lineEnds() + 1;
  return text;
}

// What one remover counts of `bytes` fed in blocks of `blockSize`: the lines, and the
// characters as the length of a content it never writes.
struct CountedText {
  std::int64_t lines;
  std::size_t chars;
};

inline CountedText CountedByBlocks(std::string_view bytes, std::size_t blockSize, TextRules rules) {
  LineEndRemover remover(rules);
  std::size_t chars = 0;
  for (std::size_t at = 0; at < bytes.size(); at += blockSize) {
    const std::string_view piece = bytes.substr(at, blockSize);
    const auto block = std::make_unique_for_overwrite<char[]>(piece.size());
    piece.copy(block.get(), piece.size());
    chars += remover.Count({block.get(), piece.size()});
  }
  chars += remover.FinishCount();
  return {remover.lineEnds() + 1, chars};
}
