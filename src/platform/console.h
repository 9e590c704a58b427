// The console that standard output shows: whether it is a terminal, how wide it is,
// whether a file is that same terminal, and drawing a line on it that a signal ending
// the run erases; and whether standard input is typed at a terminal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// True when standard output is a terminal (a console window on Windows), where a line
// may be drawn and redrawn. False for a file, a pipe or anything the system cannot tell.
bool StandardOutputIsTerminal();

// The columns of the terminal that standard output is, asked of the system at each
// call, so that a terminal resized since the last is measured as it now is. 0 when
// standard output is no terminal or its width is not known, as on a pseudo-terminal
// whose size was never set.
std::size_t StandardOutputColumns();

// When standard input is a terminal, the keys that end what is typed there, as a user
// would press them: "Ctrl-D" on most POSIX terminals (the one `stty eof` sets), "Ctrl-Z
// and Enter" on Windows; empty when no key ends it there. Nothing when standard input
// is not a terminal.
std::optional<std::string> KeysEndingTerminalInput();

// True when `name` is the terminal of standard output itself, under any of its names
// (its device, /dev/tty as the controlling terminal, /dev/stdout; CON or CONOUT$ on
// Windows). False when it is anything else, or cannot be looked at.
bool IsTerminalOfStandardOutput(const std::filesystem::path& name);

// Writes `bytes` to standard output at once, past any buffer of the C++ streams, which
// must have been flushed before. A failure goes unreported: what is drawn is only shown.
void DrawOnStandardOutput(std::string_view bytes);

// From now until StopErasingLineOnEndingSignal, a signal that ends the run (on POSIX
// systems every one that can be caught and ends it by default, not one that is ignored;
// Ctrl-C, Ctrl-Break or closing the console on Windows) first erases the line that
// standard output's cursor is on, then ends the run as the signal would have.
void EraseLineOnEndingSignal();

// A signal then erases nothing, and does what it did before.
void StopErasingLineOnEndingSignal();
