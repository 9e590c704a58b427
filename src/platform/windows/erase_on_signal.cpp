// The erasure of a drawn line when Ctrl-C, Ctrl-Break or closing the console ends the
// run. The console's handlers run on a thread of their own; this one erases the line
// through the console itself, which needs no terminal sequences, and leaves the signal
// to the next handler.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include <windows.h>

#include "platform/console.h"

namespace {

BOOL WINAPI EraseLine(DWORD) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(output, &screen) != 0) {
    const COORD start{0, screen.dwCursorPosition.Y};
    DWORD written = 0;
    FillConsoleOutputCharacterA(output, ' ', static_cast<DWORD>(screen.dwSize.X), start, &written);
    SetConsoleCursorPosition(output, start);
  }
  // Not handled: the next handler, the system's own in the end, goes on.
  return FALSE;
}

}  // namespace

void EraseLineOnEndingSignal() { SetConsoleCtrlHandler(EraseLine, TRUE); }

void StopErasingLineOnEndingSignal() { SetConsoleCtrlHandler(EraseLine, FALSE); }
