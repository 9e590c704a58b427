// Runs that cannot do what was asked: each says why, writes nothing it should not,
// and ends with the pause and exit status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quillrot_run.h"

namespace {

using FailureTest = QuillrotTest;

// The answers "1" and "out.txt" are still waiting on standard input, yet the console goes from the
// error straight to the ending. A name that cannot be opened ends the run, with no shift prompt
// and no second try at the name.
TEST_F(FailureTest, InputThatCannotBeOpened) {
  const Outcome run = Run("missing.txt\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + "\nError opening missing.txt...\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(Exists("out.txt"));
}

// Names of the run's own streams open only for writing: reading one would read the
// console, or, where it is a pipe to another program, wait for ever on the run itself.
struct OwnStreamName {
  const char* what;
  const char* name;
};

void PrintTo(const OwnStreamName& c, std::ostream* out) { *out << c.what; }

class OwnStreamAsInputTest : public QuillrotTest,
                             public testing::WithParamInterface<OwnStreamName> {};

TEST_P(OwnStreamAsInputTest, IsRefused) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "POSIX names of the run's own streams";
  }
  const std::string name = GetParam().name;

  const Outcome run = Run(name + "\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + "\nError opening " + name + "...\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(Exists("out.txt"));
}

INSTANTIATE_TEST_SUITE_P(Streams, OwnStreamAsInputTest,
                         testing::Values(OwnStreamName{"StandardOutput", "/dev/stdout"},
                                         OwnStreamName{"StandardOutputByNumber", "/dev/fd/1"},
                                         OwnStreamName{"StandardErrorInProc", "/proc/self/fd/2"}),
                         [](const testing::TestParamInfo<OwnStreamName>& test) {
                           return test.param.what;
                         });

// The run's own files open for reading are read as any input is: a file, or a terminal
// that the text is typed on.
class OwnFileAsInputTest : public QuillrotTest, public testing::WithParamInterface<int> {};

TEST_P(OwnFileAsInputTest, IsRead) {
  if (!RunsBuiltBinary()) {
    GTEST_SKIP() << "POSIX names of open files, passed down to a native process";
  }
  WriteFile("in.txt", "abc");
  // Without close-on-exec, so that the tool inherits it.
  const int file = open((folder / "in.txt").c_str(), GetParam());
  ASSERT_GE(file, 0);
  const std::string name = "/dev/fd/" + std::to_string(file);

  const Outcome run = Run(name + "\n1\nout.txt\n");

  close(file);
  EXPECT_EQ(run.console, say::Start() + say::Loaded(name, "3", 1, 3) + say::NamePrompt() +
                             say::Shifted(name, 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
}

INSTANTIATE_TEST_SUITE_P(Modes, OwnFileAsInputTest, testing::Values(O_RDONLY, O_RDWR),
                         [](const testing::TestParamInfo<int>& test) {
                           return test.param == O_RDONLY ? "OpenForReading"
                                                         : "OpenForReadingAndWriting";
                         });

// Another user's link in a folder anyone may write and that is sticky, such as /tmp, is
// not followed, as Linux does not under fs.protected_symlinks, here turned off: it
// could lead to a private file of the user's own, whose text would go into a file the
// other user may read. The cases that turn the protections off run alone.
using InputWithoutLinkProtectionTest = QuillrotTest;

TEST_F(InputWithoutLinkProtectionTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (!RunsBuiltBinary() || geteuid() != 0) {
    GTEST_SKIP() << "needs the native build, run by root so that it can become other users";
  }
  constexpr unsigned kUser = 2001;
  constexpr unsigned kOther = 65534;
  const LinkProtectionsOff protectionsOff;
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  std::filesystem::create_directory(folder / "private");
  WriteFile("private/secret.txt", "secret");
  ASSERT_EQ(chmod((folder / "private/secret.txt").c_str(), 0600), 0);
  ASSERT_EQ(chown((folder / "private/secret.txt").c_str(), kUser, kUser), 0);
  ASSERT_EQ(chown((folder / "private").c_str(), kUser, kUser), 0);
  std::filesystem::create_directory(folder / "sticky");
  ASSERT_EQ(chmod((folder / "sticky").c_str(), 01777), 0);
  std::filesystem::create_symlink("../private/secret.txt", folder / "sticky/shared.txt");
  ASSERT_EQ(lchown((folder / "sticky/shared.txt").c_str(), kOther, kOther), 0);

  const Outcome run = Run("sticky/shared.txt\n1\nsticky/out.txt\n",
                          {.prefix = {"setpriv", "--reuid=" + std::to_string(kUser),
                                      "--regid=" + std::to_string(kUser), "--clear-groups"}});

  EXPECT_EQ(run.console, say::Start() + "\nError opening sticky/shared.txt...\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(Exists("sticky/out.txt"));
}

// An empty first line is taken as the name itself, unlike blank shift answers, which are passed
// over. The message then has nothing between "opening " and the dots.
TEST_F(FailureTest, EmptyInputName) {
  const Outcome run = Run("\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + "\nError opening ...\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
}

TEST_F(FailureTest, InputThatCannotBeRead) {
  // The name belongs to a folder, so opening it can succeed and the first read still fail. On
  // neither platform may the run go on to ask for a shift.
  std::filesystem::create_directory(folder / "notes");

  const Outcome run = Run("notes\n1\nout.txt\n");

  // POSIX systems open a folder and fail to read it; Windows does not open it.
  const std::string failure = TargetIsWindows() ? "\nError opening notes...\n"
                                                : "\nnotes opened successfully...\nReading file..."
                                                  "\nError reading notes...\n";
  EXPECT_EQ(run.console, say::Start() + failure + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(Exists("out.txt"));
}

// Reading zero bytes is an end of file and not a read error, so this run succeeds. The report
// counts 0 characters but still 1 line, and the output is that of an empty text under shift 1.
TEST_F(FailureTest, DeviceWithNothingToReadIsAnEmptyFile) {
  const std::string device = NullDevice();

  const Outcome run = Run(device + "\n1\nout.txt\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded(device, "0", 1, 0) + say::NamePrompt() +
                             say::Shifted(device, 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("", 1)));
}

TEST_F(FailureTest, AnswerLinesOfAMebibyte) {
  // 1,048,576 nines, put in turn in the place of each answer. As a name they fail to open and come
  // back whole in the message. As a shift they are digits throughout but still refused as no whole
  // number, after which the 4 on the next line is taken.
  const std::string huge(1 << 20, '9');
  WriteFile("in.txt", "abc");

  const Outcome name = Run(huge + "\n1\nout.txt\n");
  const Outcome shift = Run("in.txt\n" + huge + "\n4\nout.txt\n");
  const Outcome output = Run("in.txt\n4\n" + huge + "\n");

  EXPECT_EQ(name.console, say::Start() + "\nError opening " + huge + "...\n" + say::End());
  EXPECT_EQ(name.exitStatus, 1);
  EXPECT_EQ(shift.console, say::Start() + say::Loaded("in.txt", "3", 1, 3) +
                               say::NotAWholeNumber() + say::ShiftPrompt() + say::NamePrompt() +
                               say::Shifted("in.txt", 4) + say::End());
  EXPECT_EQ(shift.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 4)));
  EXPECT_EQ(output.console, say::Start() + say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() +
                                "\nShifting in.txt with a Quillrot of 4...\n\nError opening " +
                                huge + "...\n\n" + say::End());
  EXPECT_EQ(output.exitStatus, 1);
  // out.txt comes from the second run, which succeeded once it had the 4. The first and third runs
  // must add no file of their own.
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// One point at which standard input ends too early: the answers up to that point, and what the run
// still prints because of it.
struct EndOfAnswers {
  const char* what;
  const char* answers;
  std::string afterTheReport;  // what the run prints between the report and its end
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EndOfAnswers& c, std::ostream* out) { *out << c.what; }

class EndOfAnswersTest : public QuillrotTest, public testing::WithParamInterface<EndOfAnswers> {};

// say::Loaded already ends with the shift prompt. A case that stops there therefore adds just its
// closing message, and say::ShiftPrompt() stands in a case where the shift is asked for a second
// time.
TEST_P(EndOfAnswersTest, WritesNothing) {
  const EndOfAnswers& end = GetParam();
  WriteFile("in.txt", "abc");

  const Outcome run = Run(end.answers);

  EXPECT_EQ(run.console,
            say::Start() + say::Loaded("in.txt", "3", 1, 3) + end.afterTheReport + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  // A default-constructed directory_iterator is the end, so the distance is the number of entries:
  // 1, for in.txt. An empty or temporary output file would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

const std::string kNoShift = "\n\nNo Quillrot was entered; nothing was written.\n";
const std::string kNoName = "\n\nNo output filename was entered; nothing was written.\n";

// A last line without a line end still counts as an answer: "in.txt" is opened and "5" is taken as
// the shift. Blank shift lines, a space or nothing, are passed over in silence, while "abc" and a
// lone "-" are refused and asked for again, and that second prompt meets the end.
INSTANTIATE_TEST_SUITE_P(
    Prompts, EndOfAnswersTest,
    testing::Values(EndOfAnswers{"BeforeTheShift", "in.txt\n", kNoShift},
                    EndOfAnswers{"InputNameWithoutLineEnd", "in.txt", kNoShift},
                    EndOfAnswers{"AfterBlankShiftAnswers", "in.txt\n \n\n", kNoShift},
                    EndOfAnswers{"AfterARefusedShift", "in.txt\nabc\n",
                                 say::NotAWholeNumber() + say::ShiftPrompt() + kNoShift},
                    EndOfAnswers{"InsideALoneSign", "in.txt\n-",
                                 say::NotAWholeNumber() + say::ShiftPrompt() + kNoShift},
                    EndOfAnswers{"BeforeTheOutputName", "in.txt\n5\n", say::NamePrompt() + kNoName},
                    EndOfAnswers{"ShiftWithoutLineEnd", "in.txt\n5", say::NamePrompt() + kNoName}),
    [](const testing::TestParamInfo<EndOfAnswers>& test) { return test.param.what; });

// Counterpart of BeforeTheOutputName: there nothing follows the prompt, here a name does, and the
// missing line end does not make it less of an answer.
TEST_F(FailureTest, OutputNameWithoutLineEndIsStillUsed) {
  WriteFile("in.txt", "abc");

  const Outcome run = Run("in.txt\n5\nout.txt");

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 5)));
}

// An output name that cannot be used. The name is both the answer typed and the end of the
// expected message, which `message` begins.
struct UnwritableOutput {
  const char* what;
  std::string name;
  const char* message;
  On on = On::kEvery;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const UnwritableOutput& c, std::ostream* out) { *out << c.what; }

class UnwritableOutputTest : public QuillrotTest,
                             public testing::WithParamInterface<UnwritableOutput> {};

// The failure shows after the "Shifting" line, when the text has been read and both answers taken.
// The run must then end without "Shifting complete" and leave the folder as it was.
TEST_P(UnwritableOutputTest, SaysSoInsteadOfComplete) {
  const UnwritableOutput& output = GetParam();
  if (!TargetIs(output.on)) {
    GTEST_SKIP() << "this platform has no such file";
  }
  WriteFile("in.txt", "abc");
  std::filesystem::create_directory(folder / "folder");

  const Outcome run = Run("in.txt\n1\n" + output.name + "\n");

  EXPECT_EQ(run.console, say::Start() + say::Loaded("in.txt", "3", 1, 3) + say::NamePrompt() +
                             "\nShifting in.txt with a Quillrot of 1...\n\n" + output.message +
                             output.name + "...\n\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(SameBytes(ReadFile("in.txt"), "abc"));
  // Catches a temporary file left beside the output. The check after it looks inside the folder
  // whose name one case gives as the output.
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "in.txt"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "folder"));
}

// No test step makes "nowhere", so that path has no parent folder. "folder" does exist, but as a
// folder it cannot be opened for writing.
INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutputTest,
    testing::Values(UnwritableOutput{"InAMissingFolder", "nowhere/out.txt", "Error opening "},
                    UnwritableOutput{"NamingAFolder", "folder", "Error opening "}),
    [](const testing::TestParamInfo<UnwritableOutput>& test) { return test.param.what; });

TEST_F(FailureTest, TextTooLargeForMemory) {
  if (!RunsBuiltBinary() || QUILLROT_SANITIZE) {
    GTEST_SKIP() << "needs the native build without sanitizers, which reserve address space";
  }
  if (ReadsFilesWhereTheyLie()) {
    GTEST_SKIP() << "this build holds a file's text in memory only for an output written "
                    "in place (TextTooLargeForMemoryWrittenToADevice)";
  }
  WriteFile("big.txt", "");
  // Makes the file 1 GiB of NULs without writing them. That is four times the 256 MiB of address
  // space the run gets, so holding the text has to fail.
  std::filesystem::resize_file(folder / "big.txt", std::uintmax_t{1} << 30);

  const Outcome run = Run("big.txt\n1\nout.txt\n", {.addressSpace = std::uint64_t{256} << 20});

  // "Reading file..." is shown but no report follows, which places the failure in the reading,
  // before any prompt.
  EXPECT_EQ(run.console, say::Start() + "\nbig.txt opened successfully...\nReading file..." +
                             "\nNot enough memory to go on.\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(Exists("out.txt"));
}

// A text read where it lies is counted without memory, so it is only writing it to a
// device, which takes it from memory, that runs out.
TEST_F(FailureTest, TextTooLargeForMemoryWrittenToADevice) {
  if (!ReadsFilesWhereTheyLie() || QUILLROT_SANITIZE) {
    GTEST_SKIP() << "needs the native build without sanitizers, which reserve address space";
  }
  WriteFile("big.txt", "");
  std::filesystem::resize_file(folder / "big.txt", std::uintmax_t{1} << 30);

  const Outcome run = Run("big.txt\n1\n/dev/null\n", {.addressSpace = std::uint64_t{256} << 20});

  // NULs hold no line end, so the file counts as 1 line of 1,073,741,824 characters, its size
  // shown to six digits with a three-digit exponent. The report and both prompts come out before
  // memory runs out.
  EXPECT_EQ(run.console, say::Start() + say::Loaded("big.txt", "1.07374e+009", 1, 1 << 30) +
                             say::NamePrompt() + "\nShifting big.txt with a Quillrot of 1...\n\n" +
                             "\nNot enough memory to go on.\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"big.txt"});
}

struct EndlessInput {
  const char* what;
  const char* answers;
  std::uintmax_t nulBytesAfter;  // NUL bytes that follow the answers, without a line end
  std::string afterTheStart;     // what the run prints between the first question and its end
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EndlessInput& c, std::ostream* out) { *out << c.what; }

class EndlessInputTest : public QuillrotTest, public testing::WithParamInterface<EndlessInput> {};

// A text that grows without end stops the run with the message before the system runs
// out of memory.
TEST_P(EndlessInputTest, StopsAtTheMemoryThereIs) {
  if (!RunsBuiltBinary() || QUILLROT_SANITIZE) {
    GTEST_SKIP() << "needs the native build without sanitizers, which reserve address space";
  }
  const EndlessInput& input = GetParam();
  WriteFile("in.txt", "abc");
  // Kept outside the work folder, so that Names() below finds nothing but in.txt.
  const std::filesystem::path answers = folder.parent_path() / "endless-answers";
  {
    // The block closes the stream, which flushes it. Were it still open, file_size below could
    // miss the buffered answers and the resize would work from a wrong length.
    std::ofstream out(answers, std::ios::binary);
    out << input.answers;
  }
  // A sparse file: its NUL bytes cost neither disk nor time to make.
  std::filesystem::resize_file(answers, std::filesystem::file_size(answers) + input.nulBytesAfter);

  const Outcome run = RunQuillrotOn(folder, answers, {.addressSpace = std::uint64_t{128} << 20});

  EXPECT_EQ(run.console,
            say::Start() + input.afterTheStart + "\nNot enough memory to go on.\n" + say::End());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"in.txt"});
}

// /dev/zero gives NULs without end, so neither a line end nor an end of file stops the reading,
// and the answers after it are not reached. With nulBytesAfter at 0 the answers file keeps its own
// length.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EndlessInputTest,
    testing::Values(EndlessInput{"Text", "/dev/zero\n1\nout.txt\n", 0,
                                 "\n/dev/zero opened successfully...\nReading file..."}),
    [](const testing::TestParamInfo<EndlessInput>& test) { return test.param.what; });

}  // namespace
