// The erasure of a drawn line when a signal ends the run. Its handlers are its own,
// apart from the pause's and from the removal of a named new file, and they pass the
// signal on to whichever handler they found, so that each one's work is done.
#include <unistd.h>

#include <csignal>
#include <iterator>

#include "platform/console.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction beforeErasing[std::size(kEndingSignals)];
bool erasing[std::size(kEndingSignals)];

// A carriage return, then the terminal's "erase to the end of the line": a line of any
// width is gone, and the cursor is where the next text begins.
constexpr char kErasure[] = "\r\033[K";

bool IsFunction(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) {
    return action.sa_sigaction != nullptr;
  }
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

extern "C" void EraseLineAndPassOn(int signal, siginfo_t* info, void* context) {
  const ssize_t ignored = write(STDOUT_FILENO, kErasure, sizeof kErasure - 1);
  static_cast<void>(ignored);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] != signal) {
      continue;
    }
    const struct sigaction& before = beforeErasing[i];
    if (!IsFunction(before)) {
      break;
    }
    if ((before.sa_flags & SA_SIGINFO) != 0) {
      before.sa_sigaction(signal, info, context);
    } else {
      before.sa_handler(signal);
    }
    return;
  }
  std::signal(signal, SIG_DFL);
  // Delivered, by its default action, once this handler returns.
  std::raise(signal);
}

}  // namespace

void EraseLineOnEndingSignal() {
  struct sigaction erasure {};
  erasure.sa_sigaction = EraseLineAndPassOn;
  erasure.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&erasure.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    // Ignored, as under nohup, the signal must stay without effect.
    erasing[i] =
        sigaction(kEndingSignals[i], nullptr, &beforeErasing[i]) == 0 &&
        ((beforeErasing[i].sa_flags & SA_SIGINFO) != 0 || beforeErasing[i].sa_handler != SIG_IGN) &&
        sigaction(kEndingSignals[i], &erasure, nullptr) == 0;
  }
}

void StopErasingLineOnEndingSignal() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (erasing[i]) {
      sigaction(kEndingSignals[i], &beforeErasing[i], nullptr);
      erasing[i] = false;
    }
  }
}
