// What the end-to-end harnesses share for starting a program under test and reading
// what it left behind.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The command line that starts the program: the words of the environment variable
// `variable`, split at spaces, when it is set (an emulator and an executable built for
// another platform, say), `builtIn` otherwise.
std::vector<std::string> CommandLine(const char* variable, const std::string& builtIn);

// True when the programs under test are Windows builds (QUILLROT_TARGET=windows), whose
// console and output files are written in text mode and whose input ends at Ctrl-Z.
bool TargetIsWindows();

// The whole file, empty when it cannot be read.
std::string Slurp(const std::filesystem::path& path);

// `console` with each CR LF read as LF. Fails the test at an LF without its CR, since a
// Windows build writes none.
std::string FromCrLf(const std::string& console);

// Where a child's standard streams come from and go to.
struct ChildStreams {
  std::filesystem::path in;   // read as standard input
  std::filesystem::path out;  // standard output, created or emptied
  std::filesystem::path err;  // standard error, created or emptied
};

// How a child ended.
struct ChildEnd {
  int exitStatus = -1;  // -1 when it did not exit by itself
  int signal = 0;       // the signal that ended it, if one did
};

// Runs in the child once its streams and folder are set, just before the program
// starts: sets its limits, its file creation mask and the like. Only async-signal-safe
// calls are allowed there. Returns false when a step fails.
using ChildSetUp = std::function<bool()>;

// Runs `command`, looked up on the PATH as a shell does, in `folder` with `streams`;
// calls `setUp`, if given, in the child first, and `meanwhile`, if given, with the
// child's process id once it has started, to act on it while it runs. Waits for it to
// end, at most a minute: a child still running then is killed, and the test fails, as
// it does when no child can be started. The child exits with status 126 when its
// streams, its folder or `setUp` fail, and 127 when the command cannot be started.
ChildEnd RunChild(const std::vector<std::string>& command, const std::filesystem::path& folder,
                  const ChildStreams& streams, const ChildSetUp& setUp = nullptr,
                  const std::function<void(int)>& meanwhile = nullptr);

// Sets the kernel's own protections of links and files in sticky folders
// (fs.protected_symlinks, fs.protected_regular) to 0 for as long as it lives, as many
// systems have them, and puts back what they were. Only for cases that run alone: it
// changes the whole machine.
class LinkProtectionsOff {
 public:
  LinkProtectionsOff();
  ~LinkProtectionsOff();
  LinkProtectionsOff(const LinkProtectionsOff&) = delete;
  LinkProtectionsOff& operator=(const LinkProtectionsOff&) = delete;

  // Whether both are off: only root may turn them off.
  bool off() const { return off_; }

 private:
  struct Setting {
    const char* path;
    std::string before;
  };
  Setting settings_[2] = {{"/proc/sys/fs/protected_symlinks", ""},
                          {"/proc/sys/fs/protected_regular", ""}};
  bool off_ = false;
};
