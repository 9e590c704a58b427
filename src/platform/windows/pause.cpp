// Windows: the command processor's "PAUSE" does the waiting at the end of a run.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include "platform/pause.h"

#include <windows.h>

#include <cstdlib>
#include <iostream>

void Pause() {
  std::cout << std::flush;
  // On a console, keys pressed before the prompt must not end the pause.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) != 0) {
    FlushConsoleInputBuffer(input);
  }
  std::system("PAUSE");
}
