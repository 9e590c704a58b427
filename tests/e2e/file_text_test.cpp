// A text file read where it lies: what is written is the text the report counted, also
// when the file changes between the report and the write; the memory a run holds stays
// the same whatever the file's size. A build that holds every text in memory writes the
// text it read, whatever happens to the file after.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "quillrot_run.h"

namespace {

namespace fs = std::filesystem;

class FileTextTest : public QuillrotTest {};

// Waits until the console file `console` ends with `text`. False after ten seconds.
bool WaitForConsole(const fs::path& console, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(console, std::ios::binary);
    const std::string shown{std::istreambuf_iterator<char>(in), {}};
    if (shown.ends_with(text)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Runs the tool on in.txt with shift 1 and out.txt as the output, answering through a
// pipe: the input's name, then, once the report is shown, `change` on the folder, then
// the shift and the output's name.
Outcome RunChangingTheInput(const fs::path& folder, const std::function<void()>& change,
                            const std::string& output = "out.txt", const RunLimits& limits = {}) {
  const fs::path answers = folder.parent_path() / "answers-pipe";
  EXPECT_EQ(mkfifo(answers.c_str(), 0600), 0);
  return RunQuillrotOn(folder, answers, limits, [&](int /*tool*/) {
    const int pipe = open(answers.c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(write(pipe, "in.txt\n", 7), 7);
    EXPECT_TRUE(WaitForConsole(folder.parent_path() / "console", say::ShiftPrompt()));
    change();
    const std::string rest = "1\n" + output + "\n";
    ASSERT_EQ(write(pipe, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(pipe);
  });
}

constexpr std::string_view kText = "first line\nsecond line\n";

struct Change {
  const char* what;
  std::function<void(const fs::path& input)> make;
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.what; }

class ChangedInputTest : public FileTextTest, public testing::WithParamInterface<Change> {};

// Checks what a run whose input changed between the report and the write printed and
// returned. Read where it lies, the change is found and nothing is written; a build
// that holds every text in memory writes the text it read. True when the run wrote.
bool ExpectTheChangeFoundOrTheTextWritten(const Outcome& run) {
  const std::string upToTheWrite = say::Start() + say::Loaded("in.txt", "23", 3, 21) +
                                   say::NamePrompt() +
                                   "\nShifting in.txt with a Quillrot of 1...\n\n";
  if (ReadsFilesWhereTheyLie()) {
    EXPECT_EQ(run.console,
              upToTheWrite + "in.txt changed while it was being shifted; nothing was written.\n\n" +
                  say::End());
    EXPECT_EQ(run.exitStatus, 1);
    return false;
  }
  EXPECT_EQ(run.console, upToTheWrite + "Shifting complete...\n\n" + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  return true;
}

// The output of the text before it changed.
std::string TextReported() { return ExpectedOutput("first linesecond line", 1); }

TEST_P(ChangedInputTest, WritesTheTextReportedOrNothing) {
  if (!TargetIs(On::kPosix)) {
    GTEST_SKIP() << "answers through a named pipe";
  }
  WriteFile("in.txt", kText);
  WriteFile("out.txt", "old output");

  const Outcome run = RunChangingTheInput(folder, [&] { GetParam().make(folder / "in.txt"); });

  const bool wrote = ExpectTheChangeFoundOrTheTextWritten(run);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), wrote ? TextReported() : "old output"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// A device takes its bytes as they come, so the text goes to it from memory, checked
// before the first byte.
TEST_P(ChangedInputTest, WritesNothingToADeviceEither) {
  if (!TargetIs(On::kPosix)) {
    GTEST_SKIP() << "answers through a named pipe";
  }
  WriteFile("in.txt", kText);

  const Outcome run = RunChangingTheInput(
      folder, [&] { GetParam().make(folder / "in.txt"); }, "/dev/null");

  ExpectTheChangeFoundOrTheTextWritten(run);
}

// A file written in place, another user's that the user may write but not replace,
// takes its bytes as they come too; it is emptied only by the first write, so a change
// found before it leaves the file as it was.
TEST_P(ChangedInputTest, LeavesAFileWrittenInPlaceAsItWas) {
  if (!TargetIs(On::kPosix) || geteuid() != 0) {
    GTEST_SKIP() << "answers through a named pipe, as another user";
  }
  WriteFile("in.txt", kText);
  fs::permissions(folder / "in.txt", fs::perms(0644));
  fs::create_directory(folder / "shared");
  fs::permissions(folder / "shared", fs::perms(0755));
  WriteFile("shared/out.txt", "old output");
  fs::permissions(folder / "shared/out.txt", fs::perms(0666));

  const Outcome run = RunChangingTheInput(folder, [&] { GetParam().make(folder / "in.txt"); },
                                          "shared/out.txt", {.prefix = Unprivileged()});

  const bool wrote = ExpectTheChangeFoundOrTheTextWritten(run);
  EXPECT_TRUE(SameBytes(ReadFile("shared/out.txt"), wrote ? TextReported() : "old output"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedInputTest,
    testing::Values(
        Change{"Grown", [](const fs::path& input) { Spill(input, "third line\n", std::ios::app); }},
        Change{"CutShort", [](const fs::path& input) { fs::resize_file(input, 5); }},
        // The same counts: only the file's times tell. The clock the system stamps files
        // with moves in steps of a few milliseconds.
        Change{"RewrittenWithTheSameCounts",
               [](const fs::path& input) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                 Spill(input, "FIRST LINE\nSECOND LINE\n", std::ios::trunc);
               }},
        Change{"RewrittenLonger",
               [](const fs::path& input) {
                 Spill(input, "first line\r\nsecond line\nthird\n", std::ios::trunc);
               }},
        // The file opened keeps its bytes, but losing its name changes its status, and
        // the system's stamp of that is all the tool goes by.
        Change{"ReplacedUnderItsName",
               [](const fs::path& input) {
                 const fs::path other = input.parent_path() / "other.txt";
                 Spill(other, "another text\n", std::ios::trunc);
                 fs::rename(other, input);
               }},
        Change{"RemovedAndMadeAnew",
               [](const fs::path& input) {
                 fs::remove(input);
                 Spill(input, "another text\n", std::ios::trunc);
               }}),
    [](const testing::TestParamInfo<Change>& test) { return test.param.what; });

// A sparse file of 3 GiB, far more than the address space the run may take, is written
// whole: neither its text nor a mapping of it is held in memory.
TEST_F(FileTextTest, FileLargerThanTheAddressSpaceIsWrittenWhole) {
  if (!ReadsFilesWhereTheyLie() || QUILLROT_SANITIZE) {
    GTEST_SKIP() << "needs the native build that reads files where they lie, without "
                    "sanitizers, which reserve address space";
  }
  constexpr std::uintmax_t kSize = std::uintmax_t{3} << 30;
  WriteFile("big.txt", "a\nb");
  fs::resize_file(folder / "big.txt", kSize);

  const Outcome run = Run("big.txt\n1\nout.txt\n", {.addressSpace = std::uint64_t{512} << 20});

  EXPECT_EQ(run.console, say::Start() + say::Loaded("big.txt", "3.22123e+009", 2, kSize - 1) +
                             say::NamePrompt() + say::Shifted("big.txt", 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  // The output is read back a block at a time, as the test too has no room for it whole.
  const std::string head = ExpectedOutput("ab", 1);
  std::ifstream out(folder / "out.txt", std::ios::binary);
  std::string block(head.size(), '\0');
  out.read(block.data(), static_cast<std::streamsize>(block.size()));
  EXPECT_TRUE(SameBytes(block, head));
  block.assign(std::size_t{1} << 20, '\0');
  std::uintmax_t ones = 0;
  bool onlyOnes = true;
  while (out.read(block.data(), static_cast<std::streamsize>(block.size())) || out.gcount() > 0) {
    const auto got = static_cast<std::size_t>(out.gcount());
    onlyOnes = onlyOnes && block.find_first_not_of('\x01', 0) >= got;
    ones += got;
  }
  EXPECT_TRUE(onlyOnes) << "a byte after the first line other than the shifted NUL";
  EXPECT_EQ(ones, kSize - 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.txt", "out.txt"}));
}

// A pipe is read once, as it comes, and its text held in memory.
TEST_F(FileTextTest, PipeAsTheInputIsReadAsItComes) {
  if (!TargetIs(On::kPosix)) {
    GTEST_SKIP() << "a named pipe";
  }
  const fs::path pipe = folder / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { Spill(pipe, "through\r\na pipe", std::ios::trunc); });

  const Outcome run = Run("pipe\n3\nout.txt\n");
  writer.join();

  EXPECT_EQ(run.console, say::Start() + say::Loaded("pipe", "0", 2, 13) + say::NamePrompt() +
                             say::Shifted("pipe", 3) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("througha pipe", 3)));
}

}  // namespace
