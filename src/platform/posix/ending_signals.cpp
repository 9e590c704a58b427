#include "platform/posix/ending_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "platform/console.h"

// Under AddressSanitizer and UndefinedBehaviorSanitizer, the program's own faults are
// theirs to report.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLROT_FAULTS_ARE_REPORTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define QUILLROT_FAULTS_ARE_REPORTED 1
#endif
#endif

namespace {

// Every signal that someone else may send, or a timer or a limit, whose default action
// ends the run; the real-time signals, whose numbers the C library gives only at run
// time, join them.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTRAP, SIGUSR1,   SIGUSR2, SIGPIPE,
    SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

#ifndef QUILLROT_FAULTS_ARE_REPORTED
// Those of the program's own faults, which end it too.
constexpr int kFaultSignals[] = {SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
#endif

template <typename Step>
void ForEachEndingSignal(Step step) {
  for (const int signal : kEndingSignals) {
    step(signal);
  }
#ifndef QUILLROT_FAULTS_ARE_REPORTED
  for (const int signal : kFaultSignals) {
    step(signal);
  }
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    step(signal);
  }
}

// A carriage return, then the terminal's "erase to the end of the line": a line of any
// width is gone, and the cursor is where the next text begins.
constexpr char kErasure[] = "\r\033[K";

// What the handler is to undo, where it can reach it. Each is set before the handlers
// are put in place and cleared before they are taken away.
volatile std::sig_atomic_t erasingLine = 0;
volatile std::sig_atomic_t removalFolder = -1;
char removalName[64];
volatile std::sig_atomic_t restoringTerminal = 0;
termios savedTerminal;
termios keyByKeyTerminal;

// What each signal did before the handlers took it.
struct sigaction found[NSIG];
bool taken[NSIG];
bool handling = false;

bool Wanted() { return erasingLine != 0 || removalFolder >= 0 || restoringTerminal != 0; }

struct sigaction Handler(void (*handler)(int), bool blockingAll) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (blockingAll) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = SA_RESTART;
  return action;
}

void SetByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
}

void Unblock(int signal) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Ends the run by `signal`'s default action, from its handler: once the signal is let
// through, it is delivered at once.
void EndByDefault(int signal) {
  SetByDefault(signal);
  std::raise(signal);
  Unblock(signal);
}

extern "C" void UndoAndEnd(int signal) {
  if (erasingLine != 0) {
    const ssize_t ignored = write(STDOUT_FILENO, kErasure, sizeof kErasure - 1);
    static_cast<void>(ignored);
  }
  if (removalFolder >= 0) {
    unlinkat(removalFolder, removalName, 0);
  }
  if (restoringTerminal != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  }
  EndByDefault(signal);
}

// Ctrl-Z: while the tool is stopped, the shell must have the terminal as it was.
extern "C" void PutTerminalBackAndStop(int) {
  const int error = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  SetByDefault(SIGTSTP);
  Unblock(SIGTSTP);
  std::raise(SIGTSTP);
  // Here after SIGCONT, or at once where the system ignores the stop, as it does for a
  // process that no shell controls.
  const struct sigaction again = Handler(PutTerminalBackAndStop, false);
  sigaction(SIGTSTP, &again, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &keyByKeyTerminal);
  errno = error;
}

// Also after a stop that cannot be caught (SIGSTOP), in case the shell set the terminal
// its own way meanwhile.
extern "C" void SetKeyByKeyAgain(int) {
  const int error = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &keyByKeyTerminal);
  errno = error;
}

// Puts `handler` on `signal` unless the signal is ignored, as nohup and a shell's
// background jobs have it, or already has a handler, which are put back at once. One
// call to the system for each signal: the signal must be held off meanwhile, so that
// one that is to be ignored comes to nothing, as an ignored signal that waits does once
// it is ignored again.
void Take(int signal, const struct sigaction& handler) {
  struct sigaction before {};
  if (sigaction(signal, &handler, &before) != 0) {
    return;
  }
  if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) {
    sigaction(signal, &before, nullptr);
    return;
  }
  found[signal] = before;
  taken[signal] = true;
}

sigset_t EndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  ForEachEndingSignal([&ending](int signal) { sigaddset(&ending, signal); });
  return ending;
}

sigset_t StopAndResume() {
  sigset_t stopAndResume;
  sigemptyset(&stopAndResume);
  sigaddset(&stopAndResume, SIGTSTP);
  sigaddset(&stopAndResume, SIGCONT);
  return stopAndResume;
}

// The signal mask as it was before HoldEndingSignals.
sigset_t beforeHolding;

void GiveBack(int signal) {
  if (taken[signal]) {
    sigaction(signal, &found[signal], nullptr);
    taken[signal] = false;
  }
}

// The handlers, in place once some step is wanted and for as long as one is.
void HandleWhileWanted() {
  if (Wanted() && !handling) {
    const struct sigaction handler = Handler(UndoAndEnd, true);
    const sigset_t ending = EndingSignals();
    sigset_t mask;
    sigprocmask(SIG_BLOCK, &ending, &mask);
    ForEachEndingSignal([&handler](int signal) { Take(signal, handler); });
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    handling = true;
  } else if (!Wanted() && handling) {
    ForEachEndingSignal(GiveBack);
    handling = false;
  }
}

}  // namespace

void EraseLineOnEndingSignal() {
  erasingLine = 1;
  HandleWhileWanted();
}

void StopErasingLineOnEndingSignal() {
  erasingLine = 0;
  HandleWhileWanted();
}

void RemoveOnEndingSignal(int folder, std::string_view name) {
  if (name.size() >= sizeof removalName || folder < 0) {
    return;
  }
  name.copy(removalName, name.size());
  removalName[name.size()] = '\0';
  // The name is whole before the handler may read it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removalFolder = folder;
  HandleWhileWanted();
}

void StopRemovingOnEndingSignal() {
  removalFolder = -1;
  HandleWhileWanted();
}

void KeepTerminalRestorable(const termios& saved, const termios& keyByKey) {
  savedTerminal = saved;
  keyByKeyTerminal = keyByKey;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  restoringTerminal = 1;
  HandleWhileWanted();
  const sigset_t stopAndResume = StopAndResume();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &stopAndResume, &mask);
  Take(SIGTSTP, Handler(PutTerminalBackAndStop, false));
  Take(SIGCONT, Handler(SetKeyByKeyAgain, false));
  sigprocmask(SIG_SETMASK, &mask, nullptr);
}

void PutTerminalBack() {
  // A stop or a return from one is held back meanwhile, so that it cannot set key-by-key
  // mode again once the terminal is as it was; a stop that arrived then stops the tool
  // as usual.
  const sigset_t stopAndResume = StopAndResume();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &stopAndResume, &mask);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  GiveBack(SIGCONT);
  GiveBack(SIGTSTP);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  restoringTerminal = 0;
  HandleWhileWanted();
}

void HoldEndingSignals() {
  const sigset_t ending = EndingSignals();
  sigprocmask(SIG_BLOCK, &ending, &beforeHolding);
}

void LetEndingSignalsThrough() { sigprocmask(SIG_SETMASK, &beforeHolding, nullptr); }

void IgnoreFromNowOn(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, nullptr);
  // Ignored for good: giving the handlers back leaves it so.
  taken[signal] = false;
}
