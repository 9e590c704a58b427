// The removal of a named new file when a signal ends the run. Its handlers are its own,
// apart from the pause's handlers of the same signals, so that neither undoes the other.
#pragma once

#include "platform/output_files.h"

// From now until StopRemovingOnInterrupt, a signal that ends the run by default (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU)
// removes `file`'s temporary name from its folder before it ends the run as it would
// have. A signal that the run ignores stays ignored. One
// file at a time: each call must be followed by StopRemovingOnInterrupt before the next.
// A name of 64 bytes or more, which the tool's temporary names never reach, is cut
// short and removes nothing.
void RemoveOnInterrupt(const NewFile& file);

// Puts back the handlers RemoveOnInterrupt found; an interrupt then removes nothing.
void StopRemovingOnInterrupt();
