// Feeds arbitrary bytes to the guess, cut into pieces, and checks what a reader of its
// output relies on: the crib search finds exactly the shifts under which a plain
// search finds the crib, the ranking does not depend on where the pieces were cut,
// and no preview holds a control character or anything but valid UTF-8; nor does a
// decoded text shown on a terminal, but for tab and LF, wherever its blocks end; and
// the first section of a file quillrot wrote reads the same in pieces as whole. The first
// byte is the crib's length, the second the pieces' size; the crib's bytes follow, and
// the text after them.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guess/crib_search.h"
#include "guess/preview.h"
#include "guess/quillrot_file.h"
#include "guess/ranking.h"

namespace {

void AbortUnless(bool holds) {
  if (!holds) {
    std::abort();
  }
}

std::string Shifted(std::string_view text, int shift) {
  std::string shifted(text);
  for (char& byte : shifted) {
    byte = static_cast<char>(byte + shift);
  }
  return shifted;
}

// Valid UTF-8 in the shortest form, no surrogates, nothing past U+10FFFF, and no C0 or
// C1 control character nor DEL.
bool IsSafeText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80       ? 1
                               : lead >> 5 == 6  ? 2
                               : lead >> 4 == 14 ? 3
                               : lead >> 3 == 30 ? 4
                                                 : 0;
    if (length == 0 || i + length > text.size()) {
      return false;
    }
    std::uint32_t point = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next >> 6 != 2) {
        return false;
      }
      point = point << 6 | (next & 0x3f);
    }
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10ffff || (point >= 0xd800 && point < 0xe000) ||
        point < 0x20 || (point >= 0x7f && point < 0xa0)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::vector<Candidate> Rank(std::string_view text, std::size_t piece, std::string_view crib) {
  ShiftGuess guess;
  CribSearch search(crib);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    guess.Add(text.substr(at, piece));
    search.Add(text.substr(at, piece));
  }
  return guess.Rank(&search);
}

struct Section {
  std::string text;
  bool sweep = false;
};

Section FirstSectionOf(std::string_view file, const FirstHeader& header, std::size_t piece) {
  Section section;
  FirstSection reader(header.crLf, header.mayBeSweep);
  for (std::size_t at = header.textAt; at < file.size() && !reader.ended(); at += piece) {
    reader.Add(file.substr(at, piece), section.text);
  }
  reader.Finish(section.text);
  section.sweep = reader.sweep();
  return section;
}

std::string OnTerminal(std::string_view text, std::size_t piece) {
  std::string held;
  std::string shown;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    held += text.substr(at, piece);
    const std::size_t kept = AppendForTerminal(shown, held, false);
    held.erase(0, held.size() - kept);
  }
  AppendForTerminal(shown, held, true);
  return shown;
}

// A file whose start is quillrot's banner and a header, then the text: the second
// byte after the crib's length picks the header's shift, so that sweeps are tried too,
// and the shifts at the ends of what a header may hold.
std::string WithBanner(std::string_view text, unsigned char pick) {
  const std::int32_t shift = pick % 4 == 0   ? -128
                             : pick % 8 == 1 ? INT32_MIN
                             : pick % 8 == 3 ? INT32_MAX
                                             : pick - 128;
  std::string file = "QUILLROT (Tessarine) SHIFT:\n\n\n\nShift: " + std::to_string(shift) +
                     "\n---------------------\n";
  file += text;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t cribLength = data[0] % 16;
  const std::size_t piece = 1 + data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string_view crib = rest.substr(0, cribLength);
  const std::string_view text = rest.substr(crib.size());

  CribSearch search(crib);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    search.Add(text.substr(at, piece));
  }
  for (int shift = 0; shift < 256; ++shift) {
    AbortUnless(search.Found(shift) == (Shifted(text, shift).find(crib) != std::string::npos));
  }

  const std::vector<Candidate> inPieces = Rank(text, piece, crib);
  const std::vector<Candidate> whole = Rank(text, text.size() + 1, crib);
  AbortUnless(inPieces.size() == whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    AbortUnless(inPieces[i].shift == whole[i].shift);
  }
  for (const Candidate& candidate : whole) {
    AbortUnless(IsSafeText(Preview(text, candidate.shift, *candidate.encoding,
                                   static_cast<unsigned char>('\n' + candidate.shift), 60)));
  }
  AbortUnless(IsSafeText(Escaped(rest)));

  std::string shown = OnTerminal(text, piece);
  AbortUnless(shown == OnTerminal(text, text.size() + 1));
  std::erase(shown, '\t');
  std::erase(shown, '\n');
  AbortUnless(IsSafeText(shown));

  for (const std::string& file : {std::string(text), WithBanner(text, data[1])}) {
    const std::optional<FirstHeader> header =
        ReadFirstHeader(std::string_view(file).substr(0, kFileStartBytes));
    if (header) {
      AbortUnless(header->shift == static_cast<unsigned char>(header->written));
      const Section sectionInPieces = FirstSectionOf(file, *header, piece);
      const Section sectionWhole = FirstSectionOf(file, *header, file.size() + 1);
      AbortUnless(sectionInPieces.text == sectionWhole.text &&
                  sectionInPieces.sweep == sectionWhole.sweep);
      AbortUnless(sectionWhole.text.size() <= file.size() - header->textAt);
    }
  }
  return 0;
}
