// Starts quillrot as a user would, with its answers on standard input, in a folder of
// its own, and collects what it printed; plus the texts of its dialogue, from which
// the tests build the console transcripts they expect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ios>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "output_model.h"
#include "same_bytes.h"

struct RunLimits {
  // Caps the tool's address space, in bytes, to make it run out of memory.
  std::optional<std::uint64_t> addressSpace = std::nullopt;
  // Caps the size of any file the tool writes, in bytes, with SIGXFSZ at its default:
  // the tool must see to it that a write beyond the cap fails as on a full disk.
  std::optional<std::uint64_t> fileSize = std::nullopt;
  // The file creation mask the tool starts with, instead of the tests' own.
  std::optional<unsigned> umask = std::nullopt;
  // Words that go before the tool's command line: a tracer, or Unprivileged().
  std::vector<std::string> prefix = {};
};

// Writes `bytes` to the file `path`, emptied first unless `mode` says otherwise.
void Spill(const std::filesystem::path& path, std::string_view bytes,
           std::ios::openmode mode = std::ios::trunc);

// The prefix that runs the tool as user and group 65534 (nobody), without other groups.
std::vector<std::string> Unprivileged();

struct Outcome {
  int exitStatus = -1;  // -1 when the tool did not exit by itself
  int signal = 0;       // the signal that ended the tool, if one did
  // Standard output, with Windows' CR LF line ends read as LF and the command
  // processor's pause prompt, which must come last, taken off. Standard error must
  // stay empty.
  std::string console;
};

// The command line that starts the tool: QUILLROT_COMMAND split at spaces when it is
// set (an emulator and an executable built for another platform, say), the quillrot
// built with these tests otherwise.
std::vector<std::string> QuillrotCommand();

// True when the tests start the quillrot built with them, natively.
bool RunsBuiltBinary();

// True when the tool under test reads a regular file where it lies instead of holding
// its text in memory: the native build, and not its build for the second run.
bool ReadsFilesWhereTheyLie();

// The platforms a case holds on, for the few where they differ.
enum class On { kEvery, kPosix, kWindows };
bool TargetIs(On platforms);

// The device that reads as empty and takes any write.
std::string NullDevice();

// Runs the tool in `folder` with `answers` as its whole standard input, and fails the
// test when it writes anything to standard error. Calls `meanwhile`, if given, with the
// tool's process id once it has started, to act on it while it runs.
Outcome RunQuillrot(const std::filesystem::path& folder, std::string_view answers,
                    const RunLimits& limits = {},
                    const std::function<void(int)>& meanwhile = nullptr);

// Runs the tool in `folder` with the file `answers` as its standard input: a device
// such as /dev/zero, or a file too large to build in memory.
Outcome RunQuillrotOn(const std::filesystem::path& folder, const std::filesystem::path& answers,
                      const RunLimits& limits = {},
                      const std::function<void(int)>& meanwhile = nullptr);

// Gives each test a fresh, empty folder to run the tool in, removed afterwards.
class QuillrotTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteFile(const std::string& name, std::string_view bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;
  Outcome Run(std::string_view answers, const RunLimits& limits = {},
              const std::function<void(int)>& meanwhile = nullptr) const;

  std::filesystem::path folder;

 private:
  std::filesystem::path root;
};

// The tool's own texts, piece by piece in the order the dialogue prints them.
namespace say {
// The warning and the question for the input file.
std::string Start();
// "opened", the report, and the question for the shift.
std::string Loaded(const std::string& name, const std::string& size, std::int64_t lines,
                   std::int64_t chars);
std::string ShiftPrompt();
std::string NotAWholeNumber();
std::string NamePrompt();
// Ends a run whose answer could not be taken, past 1 MiB or endless.
std::string AnswerTooLong();
// The announcement and the completion message.
std::string Shifted(const std::string& name, std::int32_t shift);
// The blank line and the pause that end every run.
std::string End();
}  // namespace say

// `bytes` as the target platform writes them to a text file: with CR LF for each LF on
// Windows.
std::string AsWritten(std::string_view bytes);

// What an output file holds, built from the format's rules: the banner, then one
// section, or the 257 sections from -128 to 128 for shift 0, as the target writes it.
std::string ExpectedOutput(std::string_view text, std::int32_t shift);
