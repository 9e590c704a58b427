// The dialogue of quillrot: it asks for a text file, reports its size, lines and
// characters, asks for a shift and an output name, and writes a copy in which every byte
// is raised by the shift, modulo 256. A shift of 0 means the shift is unknown: the copy
// then holds the text under every shift from -128 to 128, so that the user can look for
// the one that reads plainly.
#pragma once

#include <istream>
#include <ostream>

#include "core/text_rules.h"
#include "quillrot/input_text.h"

// The exit statuses of a run.
constexpr int kSucceeded = 0;  // the output file was written whole
constexpr int kFailed = 1;     // anything else

// Runs the dialogue once, reading the answers from `in` and printing to `out`, and
// reading the input file, opened through `open`, and writing the output file under
// `rules`. `in` should be tied
// to `out`, as std::cin is to std::cout, so that each question is shown before its
// answer is read. Every failure is reported on `out` where it happens, and ends the
// dialogue with kFailed; a written output ends it with kSucceeded. An answer past 1 MiB
// is such a failure: no name or number is that long. Throws std::bad_alloc when the
// input file does not fit in memory.
int RunDialogue(std::istream& in, std::ostream& out, TextRules rules,
                InputOpener open = OpenInputText);

// quillrot on the console: the dialogue on standard input and output under the
// platform's text-file rules, its input opened through `open`, followed by the pause
// that keeps a console window open until the user has read it. Returns the exit
// status; a text that does not fit in memory ends the dialogue with a message and
// kFailed.
int RunOnConsole(InputOpener open);
