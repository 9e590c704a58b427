// The one place where the tool takes signals: what a signal that ends the run undoes
// first, each step safe in a handler, and the pause's stop and return. While at least
// one step is wanted, every signal that can be caught and whose default action ends the
// run (with a core or without, the real-time signals too; the program's own faults only
// outside the sanitizer builds) has one handler, which does the steps wanted and then
// ends the run by the signal's default action, so that the exit status names it. A
// signal that is ignored, or has a handler of someone else's, when the steps start to be
// wanted is left as it is. Once no step is wanted, every signal does again what it did
// before. Any other handler the tool needs belongs here too.
#pragma once

#include <termios.h>

#include <string_view>

// Until StopRemovingOnEndingSignal, an ending signal first removes the file `name` from
// the folder held open as `folder`. One file at a time. A name of 64 bytes or more, which
// the tool's temporary names never reach, removes nothing.
void RemoveOnEndingSignal(int folder, std::string_view name);
void StopRemovingOnEndingSignal();

// Until PutTerminalBack, the terminal of standard input, which the caller sets to
// `keyByKey`, is set to `saved` again before an ending signal ends the run or Ctrl-Z
// stops it, and to `keyByKey` again when a stopped run goes on.
void KeepTerminalRestorable(const termios& saved, const termios& keyByKey);
// Sets the terminal to `saved` once more, with a stop or a return from one held off
// meanwhile, and ends what KeepTerminalRestorable started.
void PutTerminalBack();

// Until LetEndingSignalsThrough, a signal that would end the run waits, and ends it
// then: for a step of a few system calls that must not be cut in two, where handlers
// would cost more than the step. Not nested.
void HoldEndingSignals();
void LetEndingSignalsThrough();

// A write to a pipe whose reader has gone, or beyond a file-size limit, then fails with
// an error instead of ending the run (SIGPIPE, SIGXFSZ), for the rest of the run.
void IgnoreFromNowOn(int signal);
