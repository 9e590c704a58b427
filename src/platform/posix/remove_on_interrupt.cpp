#include "platform/posix/remove_on_interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <string>

namespace {

// The named new file that an interrupt must remove, kept where a signal handler can
// reach it: the folder, held open, and the name in it.
int interruptedFolder = -1;
char interruptedName[64];

constexpr int kInterruptingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction beforeInterruptRemoval[std::size(kInterruptingSignals)];

extern "C" void RemoveNewFileAndDie(int signal) {
  unlinkat(interruptedFolder, interruptedName, 0);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void RemoveOnInterrupt(const NewFile& file) {
  const std::string name = file.temporaryName.filename().string();
  name.copy(interruptedName, sizeof interruptedName - 1);
  interruptedName[std::min(name.size(), sizeof interruptedName - 1)] = '\0';
  interruptedFolder = file.folder;
  struct sigaction removal {};
  removal.sa_handler = RemoveNewFileAndDie;
  sigemptyset(&removal.sa_mask);
  for (std::size_t i = 0; i < std::size(kInterruptingSignals); ++i) {
    sigaction(kInterruptingSignals[i], &removal, &beforeInterruptRemoval[i]);
  }
}

void StopRemovingOnInterrupt() {
  for (std::size_t i = 0; i < std::size(kInterruptingSignals); ++i) {
    sigaction(kInterruptingSignals[i], &beforeInterruptRemoval[i], nullptr);
  }
  interruptedFolder = -1;
}
