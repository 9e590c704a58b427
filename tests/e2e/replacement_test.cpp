// How the output replaces what had its name: only once written whole, keeping the
// old file's permissions, through symbolic links, and never leaving a stray file.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "quillrot_run.h"

namespace {

namespace fs = std::filesystem;

using ReplacementTest = QuillrotTest;

std::string WritingFailed(const std::string& input, const std::string& output) {
  return say::Start() + say::Loaded(input, "1000", 1, 1000) + say::NamePrompt() + "\nShifting " +
         input + " with a Quillrot of 0...\n\nError writing " + output + "...\n\n" + say::End();
}

class FailedWriteTest : public QuillrotTest {
 protected:
  void SetUp() override {
    QuillrotTest::SetUp();
    if (!RunsBuiltBinary()) {
      GTEST_SKIP() << "limits the file size of a native process";
    }
    WriteFile("in.txt", std::string(1000, 'i'));
  }

  // The sweep writes 257 copies of the text: far beyond the cap.
  static constexpr RunLimits kSmallDisk{.fileSize = 64 * 1024};
};

TEST_F(FailedWriteTest, KeepsTheFileItWouldHaveReplaced) {
  WriteFile("out.txt", "precious");

  const Outcome run = Run("in.txt\n0\nout.txt\n", kSmallDisk);

  EXPECT_EQ(run.console, WritingFailed("in.txt", "out.txt"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), "precious"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(FailedWriteTest, KeepsTheInputWhenItIsAlsoTheOutput) {
  const Outcome run = Run("in.txt\n0\nin.txt\n", kSmallDisk);

  EXPECT_EQ(run.console, WritingFailed("in.txt", "in.txt"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(SameBytes(ReadFile("in.txt"), std::string(1000, 'i')));
  EXPECT_EQ(Names(), std::vector<std::string>{"in.txt"});
}

TEST_F(FailedWriteTest, LeavesNoFileWhereThereWasNone) {
  const Outcome run = Run("in.txt\n0\nout.txt\n", kSmallDisk);

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"in.txt"});
}

TEST_F(ReplacementTest, NewFileLeavesNothingElseBehind) {
  WriteFile("in.txt", "abc");

  const Outcome run = Run("in.txt\n1\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(ReplacementTest, ReplacedFileKeepsItsPermissions) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "POSIX permissions and links";
  }
  WriteFile("in.txt", "abc");
  WriteFile("out.txt", "old");
  const auto permissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec;
  fs::permissions(folder / "out.txt", permissions);

  const Outcome run = Run("in.txt\n1\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
  EXPECT_EQ(fs::status(folder / "out.txt").permissions(), permissions);
}

TEST_F(ReplacementTest, NewFileGetsTheUsualPermissions) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "POSIX permissions";
  }
  WriteFile("in.txt", "abc");
  const mode_t mask = umask(0);
  umask(mask);

  const Outcome run = Run("in.txt\n1\nout.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(fs::status(folder / "out.txt").permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(ReplacementTest, SymbolicLinkStaysAndItsFileIsReplaced) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "POSIX permissions and links";
  }
  WriteFile("in.txt", "abc");
  fs::create_directory(folder / "kept");
  WriteFile("kept/real.txt", "old");
  fs::create_symlink("kept/real.txt", folder / "link.txt");

  const Outcome run = Run("in.txt\n1\nlink.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
  EXPECT_TRUE(SameBytes(ReadFile("kept/real.txt"), ExpectedOutput("abc", 1)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.txt", "kept", "link.txt"}));
}

TEST_F(ReplacementTest, LinkToAMissingFileCreatesIt) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "POSIX permissions and links";
  }
  WriteFile("in.txt", "abc");
  fs::create_symlink("made.txt", folder / "link.txt");

  const Outcome run = Run("in.txt\n1\nlink.txt\n");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
  EXPECT_TRUE(SameBytes(ReadFile("made.txt"), ExpectedOutput("abc", 1)));
}

TEST_F(ReplacementTest, DeviceIsWrittenDirectly) {
  WriteFile("in.txt", "abc");

  const Outcome run = Run("in.txt\n1\n" + NullDevice() + "\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() +
                             say::Shifted("in.txt", 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
