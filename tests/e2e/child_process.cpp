/*
 * Runs a program under test as a child process and reports how it ended. RunChild prepares the
 * arguments, forks, and in the child hands over to StartInChild, which binds the stream files,
 * enters the folder and replaces itself with the program. The parent then polls in
 * WaitWithTimeLimit until the child is reaped. The remaining helpers read what a run left behind,
 * or switch kernel settings for the length of a scope.
 */
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(60);

// Only async-signal-safe calls between fork and exec, which is why `argv` is built
// before the fork.
[[noreturn]] void StartInChild(const std::vector<char*>& argv, const fs::path& folder,
                               const ChildStreams& streams, const ChildSetUp& setUp) {
  // Opened before the chdir below, so relative stream paths are resolved against the parent's
  // working folder, not `folder`.
  const int input = open(streams.in.c_str(), O_RDONLY);
  const int output = open(streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errors = open(streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
      dup2(errors, 2) < 0 || chdir(folder.c_str()) != 0) {
    // _exit, unlike exit, leaves the stdio buffers and exit handlers copied from the parent alone,
    // so pending test output is not printed twice.
    _exit(126);
  }
  if (setUp && !setUp()) {
    _exit(126);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

std::string Joined(const std::vector<std::string>& command) {
  std::string line;
  for (const std::string& word : command) {
    line += (line.empty() ? "" : " ") + word;
  }
  return line;
}

ChildEnd WaitWithTimeLimit(pid_t child, const std::vector<std::string>& command) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Blocks until the killed child is reaped, so it does not linger as a zombie.
      waitpid(child, &status, 0);
      ADD_FAILURE() << Joined(command) << " did not end within the time limit";
      // The defaults, exit status -1 and signal 0, tell a timeout from a child that a signal ended
      // by itself.
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ChildEnd end;
  if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace

std::vector<std::string> CommandLine(const char* variable, const std::string& builtIn) {
  const char* command = std::getenv(variable);
  if (command == nullptr || *command == '\0') {
    return {builtIn};
  }
  // Quotes have no effect here: `emu "a b"` gives the three words emu, "a and b".
  std::vector<std::string> words;
  std::istringstream split(command);
  for (std::string word; split >> word;) {
    words.push_back(word);
  }
  return words;
}

bool TargetIsWindows() {
  const char* target = std::getenv("QUILLROT_TARGET");
  return target != nullptr && std::string_view(target) == "windows";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string FromCrLf(const std::string& console) {
  std::string lines;
  for (std::size_t i = 0; i < console.size(); ++i) {
    // A CR without an LF after it is kept: "a\r\nb\rc" becomes "a\nb\rc".
    if (console[i] == '\r' && i + 1 < console.size() && console[i + 1] == '\n') {
      lines += '\n';
      ++i;
      continue;
    }
    EXPECT_NE(console[i], '\n') << "a line end without CR at byte " << i;
    lines += console[i];
  }
  return lines;
}

ChildEnd RunChild(const std::vector<std::string>& command, const fs::path& folder,
                  const ChildStreams& streams, const ChildSetUp& setUp,
                  const std::function<void(int)>& meanwhile) {
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    StartInChild(argv, folder, streams, setUp);
  }
  if (child < 0) {
    ADD_FAILURE() << "cannot start " << Joined(command);
    return {};
  }
  // The time limit starts only after this returns. The child is not reaped before then, so its
  // process id stays valid even if it has already ended.
  if (meanwhile) {
    meanwhile(child);
  }
  return WaitWithTimeLimit(child, command);
}

namespace {

bool WriteSetting(const char* path, const std::string& value) {
  std::ofstream out(path);
  out << value << "\n";
  // Closing flushes the buffer, so a write the kernel refuses shows up in fail().
  out.close();
  return !out.fail();
}

}  // namespace

LinkProtectionsOff::LinkProtectionsOff() {
  for (Setting& setting : settings_) {
    std::ifstream in(setting.path);
    std::string value;
    if (!(in >> value)) {
      return;
    }
    // Saved before the write, so the destructor restores the first setting even when the second
    // cannot be changed.
    setting.before = value;
    if (!WriteSetting(setting.path, "0")) {
      return;
    }
  }
  off_ = true;
}

LinkProtectionsOff::~LinkProtectionsOff() {
  for (const Setting& setting : settings_) {
    if (!setting.before.empty()) {
      WriteSetting(setting.path, setting.before);
    }
  }
}
