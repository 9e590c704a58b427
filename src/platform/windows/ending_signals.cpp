// The console's handlers run on a thread of their own; this one erases the line through
// the console itself, which needs no terminal sequences.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include "platform/windows/ending_signals.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/console.h"

namespace {

// What the handler is to undo, where its thread can reach it. The name is set before
// the removal is wanted and left alone until it is not.
std::atomic<bool> erasingLine = false;
std::atomic<bool> removing = false;
std::wstring removalName;
bool registered = false;

void EraseLine() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(output, &screen) != 0) {
    const COORD start{0, screen.dwCursorPosition.Y};
    DWORD written = 0;
    FillConsoleOutputCharacterA(output, ' ', static_cast<DWORD>(screen.dwSize.X), start, &written);
    SetConsoleCursorPosition(output, start);
  }
}

BOOL WINAPI UndoAndPassOn(DWORD) {
  if (erasingLine) {
    EraseLine();
  }
  if (removing) {
    DeleteFileW(removalName.c_str());
  }
  // Not handled: the next handler, the system's own in the end, ends the run.
  return FALSE;
}

void HandleWhileWanted() {
  const bool wanted = erasingLine || removing;
  if (wanted != registered) {
    SetConsoleCtrlHandler(UndoAndPassOn, wanted ? TRUE : FALSE);
    registered = wanted;
  }
}

}  // namespace

void EraseLineOnEndingSignal() {
  erasingLine = true;
  HandleWhileWanted();
}

void StopErasingLineOnEndingSignal() {
  erasingLine = false;
  HandleWhileWanted();
}

void RemoveOnEndingSignal(const std::filesystem::path& name) {
  removalName = name.wstring();
  removing = true;
  HandleWhileWanted();
}

void StopRemovingOnEndingSignal() {
  removing = false;
  HandleWhileWanted();
}
