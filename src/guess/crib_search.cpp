#include "guess/crib_search.h"

#include <algorithm>

#include "guess/generated/tables.h"

namespace {

constexpr int kShifts = 256;

}  // namespace

// The search looks first for the crib's difference that written text holds least
// often, so that it stops at few places that are not a match.
CribSearch::CribSearch(std::string_view crib) : crib_(crib) {
  for (std::size_t i = 1; i < crib_.size(); ++i) {
    differences_ += static_cast<char>(crib_[i] - crib_[i - 1]);
  }
  const auto rarer = [](char a, char b) {
    return kDifferenceCounts[static_cast<unsigned char>(a)] <
           kDifferenceCounts[static_cast<unsigned char>(b)];
  };
  anchor_ = static_cast<std::size_t>(
      std::min_element(differences_.begin(), differences_.end(), rarer) - differences_.begin());
  if (crib_.empty()) {
    found_.fill(true);
    foundCount_ = kShifts;
  }
}

void CribSearch::Mark(unsigned char textByte) {
  const auto shift = static_cast<unsigned char>(static_cast<unsigned char>(crib_[0]) - textByte);
  if (!found_[shift]) {
    found_[shift] = true;
    ++foundCount_;
  }
}

void CribSearch::Add(std::string_view piece) {
  if (foundCount_ == kShifts) {
    return;
  }
  if (crib_.size() == 1) {
    for (const char byte : piece) {
      Mark(static_cast<unsigned char>(byte));
    }
    return;
  }
  // The tail of the text before is kept, so that a match may begin there and end in
  // this piece: it is searched with the start of the piece, and the piece on its own.
  const std::size_t reach = crib_.size() - 1;
  tail_ += piece.substr(0, reach);
  Search(tail_);
  Search(piece);
  if (piece.size() >= reach) {
    tail_ = piece.substr(piece.size() - reach);
  } else {
    tail_.erase(0, tail_.size() - std::min(tail_.size(), reach));
  }
}

void CribSearch::Search(std::string_view text) {
  if (text.size() < crib_.size()) {
    return;
  }
  // Plain pointers and a count fixed beforehand let the compiler do this loop many
  // bytes at a time.
  const std::size_t count = text.size() - 1;
  textDifferences_.resize(count);
  const char* const in = text.data();
  char* const out = textDifferences_.data();
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<char>(in[i + 1] - in[i]);
  }
  const std::string_view all = textDifferences_;
  const std::size_t last = all.size() - (differences_.size() - 1);  // past the last start
  for (std::size_t at = all.find(differences_[anchor_], anchor_); at != std::string_view::npos;
       at = all.find(differences_[anchor_], at + 1)) {
    const std::size_t start = at - anchor_;
    if (start >= last) {
      break;
    }
    // The first difference first: most places part there, without a call.
    if (all[start] == differences_[0] && all.substr(start, differences_.size()) == differences_) {
      Mark(static_cast<unsigned char>(text[start]));
    }
  }
}

bool CribSearch::Found(int shift) const { return found_[static_cast<std::size_t>(shift) & 0xff]; }
