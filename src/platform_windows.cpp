// Windows: text files end their lines with CR LF and end at a Ctrl-Z byte, and the
// command processor's "PAUSE" does the waiting at the end of a run.
#include <cstdlib>
#include <iostream>

#include "platform.h"

TextRules PlatformTextRules() { return {.endsAtCtrlZ = true, .writesCrLf = true}; }

void Pause() {
  std::cout << std::flush;
  std::system("PAUSE");
}
