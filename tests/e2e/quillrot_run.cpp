#include "quillrot_run.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

void Spill(const fs::path& path, std::string_view bytes, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

namespace {

// Sets `limits` on the tool's process, in the child before the tool starts: only
// async-signal-safe calls.
bool SetLimits(const RunLimits& limits) {
  // A run ended by a signal such as SIGQUIT must not leave a core file in its folder.
  const rlimit noCore{0, 0};
  if (setrlimit(RLIMIT_CORE, &noCore) != 0) {
    return false;
  }
  if (limits.umask) {
    umask(static_cast<mode_t>(*limits.umask));
  }
  if (limits.addressSpace) {
    const rlimit cap{*limits.addressSpace, *limits.addressSpace};
    if (setrlimit(RLIMIT_AS, &cap) != 0) {
      return false;
    }
  }
  if (limits.fileSize) {
    const rlimit cap{*limits.fileSize, *limits.fileSize};
    // The signal at its default, as a user's shell leaves it, which ends the run unless
    // the tool itself keeps it from doing so.
    if (setrlimit(RLIMIT_FSIZE, &cap) != 0 || signal(SIGXFSZ, SIG_DFL) == SIG_ERR) {
      return false;
    }
  }
  return true;
}

// The command processor's own words, whatever its version says after them.
constexpr std::string_view kWindowsPause = "Press any key to continue";

// Checks that every line end is CR LF and that the pause came after everything else,
// and gives the text as a POSIX console shows it, without the pause.
std::string FromWindowsConsole(const std::string& console) {
  const std::size_t pause = console.rfind(kWindowsPause);
  EXPECT_NE(pause, std::string::npos) << "no pause ended the run";
  return FromCrLf(console.substr(0, pause));
}

// The quillrot built with these tests, or its build that holds every text in memory.
std::string BuiltBinary() {
  const char* inMemory = std::getenv("QUILLROT_TEXT_IN_MEMORY");
  return inMemory != nullptr && *inMemory != '\0' ? QUILLROT_IN_MEMORY_BINARY : QUILLROT_BINARY;
}

}  // namespace

std::vector<std::string> QuillrotCommand() {
  return CommandLine("QUILLROT_COMMAND", BuiltBinary());
}

bool RunsBuiltBinary() { return QuillrotCommand() == std::vector<std::string>{BuiltBinary()}; }

bool ReadsFilesWhereTheyLie() {
  return RunsBuiltBinary() && BuiltBinary() == QUILLROT_BINARY && !TargetIsWindows();
}

bool TargetIs(On platforms) {
  return platforms == On::kEvery || (platforms == On::kWindows) == TargetIsWindows();
}

std::string NullDevice() { return TargetIsWindows() ? "NUL" : "/dev/null"; }

std::string AsWritten(std::string_view bytes) {
  return TargetIsWindows() ? WithCrLf(bytes) : std::string(bytes);
}

std::vector<std::string> Unprivileged() {
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

Outcome RunQuillrot(const fs::path& folder, std::string_view answers, const RunLimits& limits,
                    const std::function<void(int)>& meanwhile) {
  const fs::path in = folder.parent_path() / "answers";
  Spill(in, answers);
  return RunQuillrotOn(folder, in, limits, meanwhile);
}

Outcome RunQuillrotOn(const fs::path& folder, const fs::path& in, const RunLimits& limits,
                      const std::function<void(int)>& meanwhile) {
  const fs::path harness = folder.parent_path();
  const ChildStreams streams{.in = in, .out = harness / "console", .err = harness / "errors"};
  std::vector<std::string> command = limits.prefix;
  const std::vector<std::string> tool = QuillrotCommand();
  command.insert(command.end(), tool.begin(), tool.end());

  const ChildEnd end = RunChild(
      command, folder, streams, [&limits] { return SetLimits(limits); }, meanwhile);
  Outcome outcome{
      .exitStatus = end.exitStatus, .signal = end.signal, .console = Slurp(streams.out)};
  EXPECT_EQ(Slurp(streams.err), "") << "quillrot wrote to standard error";
  if (TargetIsWindows()) {
    outcome.console = FromWindowsConsole(outcome.console);
  }
  return outcome;
}

void QuillrotTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "quillrot-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root = pattern;
  folder = root / "work";
  fs::create_directory(folder);
}

void QuillrotTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

void QuillrotTest::WriteFile(const std::string& name, std::string_view bytes) const {
  Spill(folder / name, bytes);
}

std::string QuillrotTest::ReadFile(const std::string& name) const { return Slurp(folder / name); }

bool QuillrotTest::Exists(const std::string& name) const { return fs::exists(folder / name); }

std::vector<std::string> QuillrotTest::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Outcome QuillrotTest::Run(std::string_view answers, const RunLimits& limits,
                          const std::function<void(int)>& meanwhile) const {
  return RunQuillrot(folder, answers, limits, meanwhile);
}

namespace say {

std::string Start() {
  return "NOTE: DO NOT USE 0 SHIFT FOR FILES LARGER THAN 10-20 LINES!\n\n"
         "Please enter the name of the file you wish to Quillrot: ";
}

std::string Loaded(const std::string& name, const std::string& size, std::int64_t lines,
                   std::int64_t chars) {
  const std::string rule(37, '-');
  return "\n" + name + " opened successfully...\nReading file...\n\n\n\nReading file complete.\n" +
         rule + "\n-> File:\t" + name + "\n-> Size:\t" + size + " bytes\n-> Lines:\t" +
         std::to_string(lines) + "\n-> Characters:\t" + std::to_string(chars) + "\n" + rule + "\n" +
         ShiftPrompt();
}

std::string ShiftPrompt() { return "\n\nPlease enter the desired Quillrot (0 for unknown): "; }

std::string NotAWholeNumber() {
  return "\nPlease enter a whole number from -2147483648 to 2147483647.";
}

std::string NamePrompt() { return "\n\nPlease enter the desired output filename: "; }

std::string AnswerTooLong() {
  return "\n\nAn answer longer than 1 MiB cannot be taken; nothing was written.\n";
}

std::string Shifted(const std::string& name, std::int32_t shift) {
  return "\nShifting " + name + " with a Quillrot of " + std::to_string(shift) +
         "...\n\nShifting complete...\n\n";
}

std::string End() {
  // Windows' command processor has its own pause, which the harness takes off.
  return TargetIsWindows() ? "\n" : "\nPress any key to continue . . . \n";
}

}  // namespace say

std::string ExpectedOutput(std::string_view text, std::int32_t shift) {
  return AsWritten(OutputByTheRules(text, shift));
}
