// The one place where the tool answers the console's signals (Ctrl-C, Ctrl-Break,
// closing the console, logging off, shutting down): one handler, registered while it
// has something to undo, which undoes it and leaves the signal to the system's own
// handler, which ends the run. Any other handler the tool needs belongs here too.
#pragma once

#include <filesystem>

// Until StopRemovingOnEndingSignal, a console signal first removes the file of that
// name. One file at a time.
void RemoveOnEndingSignal(const std::filesystem::path& name);
void StopRemovingOnEndingSignal();
