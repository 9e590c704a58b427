#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Finds the shifts under which a text contains a given string, the crib, in one pass.
// Neighbouring bytes differ by the same amounts whatever the shift, so a place where
// the text's differences match the crib's is a place where one shift, and only that
// one, turns the text into the crib.
class CribSearch {
 public:
  explicit CribSearch(std::string_view crib);

  // Searches the next piece of the text, including the places where the crib
  // straddles this piece and the ones before.
  void Add(std::string_view piece);

  // True when the text, shifted by `shift` (taken modulo 256), contains the crib. An
  // empty crib is in every text, even an empty one.
  bool Found(int shift) const;

 private:
  void Mark(unsigned char textByte);
  // Marks the shifts of the matches that lie wholly in `text`.
  void Search(std::string_view text);

  std::string crib_;
  std::string differences_;  // between the crib's neighbouring bytes
  std::size_t anchor_ = 0;   // the difference searched for first (see the constructor)
  std::string tail_;         // the last crib.size() - 1 bytes of the text so far
  std::string textDifferences_;
  std::array<bool, 256> found_{};
  int foundCount_ = 0;
};
