// One file read into the guess: its text as quillrot loads it, or of a file quillrot
// wrote, its first section's text, which quillrot loaded once already; and for
// --decode, the same file read again from its start and written under the shift chosen.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/byte_shift.h"
#include "core/text_rules.h"
#include "guess/quillrot_file.h"
#include "guess/ranking.h"

// A character takes at most four bytes, so this much of a text's start holds a preview
// of kPreviewCharacters.
inline constexpr std::size_t kPreviewCharacters = 60;
inline constexpr std::size_t kHeadBytes = 4 * kPreviewCharacters;

// What the guess made of one file.
struct GuessedFile {
  // False when a read failed, `readError` then saying why (empty when the system gave
  // no reason); the rest is then of no use.
  bool read = true;
  std::error_code readError;
  // The file's first header, when quillrot wrote it.
  std::optional<FirstHeader> header;
  // True when the file is a sweep quillrot wrote.
  bool sweep = false;
  // The candidates, best first, as ShiftGuess::Rank gives them; of a file quillrot
  // wrote, each shift is one of its first section's text as the file holds it.
  std::vector<Candidate> ranked;
  // Up to kHeadBytes of the start of the text the shifts act on, for the previews.
  std::string head;
};

// Reads `in`, from where it stands to its end, into the guess and ranks the shifts;
// with `crib`, only those under which the text contains it. A file that begins with the
// banner and a header of quillrot's is read by its first section, whose text is ranked
// as quillrot loaded it. Any other is read as quillrot loads a file under `rules`.
// Without a crib, a text, or a section that cannot begin a sweep, is read only as far as
// settles the ranking or as 256 MiB go, so that an input without end ends; a section
// of shift -128 is read to its end, which tells whether the file is a sweep. An end met
// by the first read is the end, so that a terminal is not read again after its Ctrl-D.
GuessedFile GuessFileText(std::FILE* in, TextRules rules, const std::optional<std::string>& crib);

// How writing the decoded text went.
struct Decoded {
  enum class Status { kWritten, kReadFailed, kWriteFailed, kChanged };
  Status status;
  // With kReadFailed, the error of the read that failed; with kWriteFailed, that of the
  // write that failed; empty when the system gave no reason.
  std::error_code error = {};
};

// Reads `in` again from its start and writes its text, each byte raised by `shift`, to
// standard output as DecodedOutput writes it: every byte of the file, or, when `header`
// says quillrot wrote it, its first section's text as the file holds it. Gives kChanged,
// with nothing written, when the file no longer begins with that header.
Decoded WriteDecoded(std::FILE* in, const std::optional<FirstHeader>& header, ByteShift shift);
