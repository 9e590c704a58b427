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

// Every signal whose default ends the run and that someone else may send: the
// interrupts, and those that a program, a timer or a limit sends. Those of the
// program's own faults (SIGSEGV and the like) are not among them.
constexpr int kInterruptingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                        SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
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
    // A signal the caller ignores, as nohup and a background job do, cannot end the run.
    if (sigaction(kInterruptingSignals[i], nullptr, &beforeInterruptRemoval[i]) == 0 &&
        beforeInterruptRemoval[i].sa_handler != SIG_IGN) {
      sigaction(kInterruptingSignals[i], &removal, nullptr);
    }
  }
}

void StopRemovingOnInterrupt() {
  for (std::size_t i = 0; i < std::size(kInterruptingSignals); ++i) {
    sigaction(kInterruptingSignals[i], &beforeInterruptRemoval[i], nullptr);
  }
  interruptedFolder = -1;
}
