#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include "platform/windows/remove_on_interrupt.h"

#include <windows.h>

#include <string>

namespace {

// The new file that Ctrl-C or Ctrl-Break must remove, kept where the console's handler,
// which runs on a thread of its own, can reach it.
std::wstring interruptedName;

BOOL WINAPI RemoveNewFile(DWORD) {
  DeleteFileW(interruptedName.c_str());
  // Not handled: the next handler, the system's own, ends the run.
  return FALSE;
}

}  // namespace

void RemoveOnInterrupt(const std::filesystem::path& name) {
  interruptedName = name.wstring();
  SetConsoleCtrlHandler(RemoveNewFile, TRUE);
}

void StopRemovingOnInterrupt() { SetConsoleCtrlHandler(RemoveNewFile, FALSE); }
