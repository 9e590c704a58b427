// quillrot-guess from the command line: its options and their errors, standard input,
// files it cannot read, the crib, and previews of texts that hold escape sequences and
// invalid UTF-8. Each case checks the whole standard output, standard error and exit
// status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guess_run.h"

namespace fs = std::filesystem;

namespace {

// Adds `shift` to each byte and wraps at 256, so Shifted(Shifted(t, n), -n) is t again and shifts
// of 128 and -128 give the same bytes. Line ends are shifted like any other byte, which is unlike
// quillrot, which takes them out when it loads a file. The guess is thus expected to print the
// negated shift: a text made with 3 is listed as -3, one made with -7 as 7.
std::string Shifted(std::string text, int shift) {
  for (char& byte : text) {
    // The char is promoted to int before the addition, and the cast takes the sum modulo 256: 0xff
    // shifted by 3 becomes 0x02, whether char is signed or not.
    byte = static_cast<char>(byte + shift);
  }
  return text;
}

// 85 bytes with its LF, 84 without. The constants built from it further down, kProseLoaded, kTyped
// and kLongSecret, are initialised at run time in the order they are written in this file, so this
// definition has to stay above them; moved below, they would copy from a string not yet
// constructed.
const std::string kProse =
    "Quillrot shifts every byte of a text file by a fixed amount, and the guess finds it.\n";
// Its first 60 characters, as every preview of it under the right shift shows them.
const std::string kProsePreview = "Quillrot shifts every byte of a text file by a fixed amount,";

// As quillrot loads it, without its last line end.
const std::string kProseLoaded = kProse.substr(0, kProse.size() - 1);
// Holds a sequence that would set a terminal's title, one that would clear its screen, and a tab
// and two LFs that a terminal may be given as they are. Decoded to a file, these bytes must come
// out unchanged; decoded to a terminal, the ESC and BEL bytes must come out as \x1b and \x07 while
// the tab and the LFs stay.
const std::string kEscapes = "Plain text with \x1b]0;owned\x07 and \x1b[2J in it,\n\tand a tab.\n";

// The help text is compared as a whole, to its last LF, by every case that asks for help, so a
// change to an option, a language or an encoding listed by the program has to be made here in the
// same words and with the same line breaks.
const std::string kUsage =
    "Usage: quillrot-guess [OPTION]... [FILE]...\n"
    "Names the shifts under which each FILE, or standard input when FILE is - or\n"
    "absent, reads as written language, best first. Each line holds the shift to\n"
    "give quillrot to get the text back (256 for a text already plain), how likely\n"
    "the guess holds it to be the right one, the start of the text under that shift\n"
    "shown in UTF-8, and the encoding the text reads in, each separated by a tab;\n"
    "with several FILEs, the file's name comes first. Of a sweep that quillrot\n"
    "wrote, the first field names the section that reads plainly (-128 to 127); of a\n"
    "file quillrot wrote, only its sections' text is read, and standard error says\n"
    "which kind.\n"
    "\n"
    "Languages: English, German, French, Spanish, Italian, Portuguese, Dutch,\n"
    "Swedish, Danish, Norwegian, Finnish, Estonian, Lithuanian, Latvian, Polish,\n"
    "Czech, Slovak, Slovenian, Croatian, Serbian (Latin and Cyrillic), Hungarian,\n"
    "Romanian, Turkish, Catalan, Basque, Galician, Esperanto, Irish, Occitan,\n"
    "Indonesian, Vietnamese, Russian, Ukrainian, Belarusian, Bulgarian, Greek,\n"
    "Georgian, Chinese (simplified and traditional), Japanese, Korean, Thai, Hindi,\n"
    "Marathi, Nepali, Bengali, Assamese, Punjabi, Gujarati, Odia, Tamil, Telugu,\n"
    "Kannada, Malayalam, Burmese and Dzongkha; and source code and structured text.\n"
    "Encodings: UTF-8, UTF-16 (either byte order, with or without a byte-order\n"
    "mark), ISO-8859-1, -2, -5 and -7, windows-1250 to windows-1254, KOI8-R, KOI8-U,\n"
    "CP437, CP850 and CP866.\n"
    "\n"
    "  -n, --top=N      print the N best shifts, from 1 to 256 (default 3)\n"
    "  -c, --crib=TEXT  only shifts under which the text contains TEXT\n"
    "  -d, --decode     write the text under the best shift instead, one FILE's\n"
    "                   after another, in its own encoding\n"
    "  -q, --quiet      say nothing on standard error but what went wrong\n"
    "  -h, --help       print this help and exit\n"
    "  -V, --version    print the version and exit\n"
    "\n"
    "Long options may be shortened to any start that names one option.\n"
    "\n"
    "Exit status:\n"
    "  0  every FILE was read and its shifts printed, or with --decode its text\n"
    "     written; with --crib, each FILE had a shift giving a text containing TEXT\n"
    "  1  a FILE could not be read, changed while --decode read it, or with --crib\n"
    "     had no shift giving a text containing TEXT, while the other FILEs still\n"
    "     went on; or standard output could not be written\n"
    "  2  the command line is wrong, and nothing was read\n";

const std::string kVersion =
    "quillrot-guess 1.0.0\n"
    "Copyright (c) 2026 the Quillrot developers\n"
    "License: MIT\n";

// What standard error says of the files quillrot wrote.
std::string OneSection(const std::string& name, int shift) {
  // The shift is stated in full, as quillrot was given it, and not reduced to a byte: for a file
  // made with 300 this line says 300, while the first field on standard output is -44. `name` goes
  // in as it is to be shown, so a caller whose file name holds control bytes passes it already
  // escaped.
  return "quillrot-guess: " + name + ": one section written by quillrot with shift " +
         std::to_string(shift) + ": the first field is the shift that gives its text back\n";
}
// Names no shift, since the section that reads plainly is told by the first field on standard
// output. For a sweep that comes through standard input, `name` is "standard input".
std::string Sweep(const std::string& name) {
  return "quillrot-guess: " + name +
         ": a sweep written by quillrot: the first field names its section that reads plainly\n";
}

// Each case that uses this expects exit status 2 and nothing on standard output. `problem` has to
// quote the argument the way the program shows it, with control bytes escaped and an overlong one
// cut short.
std::string BadCommandLine(const std::string& problem) {
  return "quillrot-guess: " + problem + "\nTry 'quillrot-guess --help'.\n";
}

// `times` of zero gives an empty string. Repeat(kProseLoaded, 13000), for one, gives 84 * 13000 =
// 1,092,000 bytes, just over a mebibyte.
std::string Repeat(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += unit;
  }
  return text;
}

// Speaks of the program under test, not of the machine the tests run on: the tests themselves use
// POSIX calls throughout, and a Windows build is started through the command in
// QUILLROT_GUESS_COMMAND. A case is limited to one side where the file names, the error text or
// the meaning of Ctrl-Z differ.
enum class On { kEvery, kPosix, kWindows };

// One run of the guess and all it is expected to print. The cases name their fields with
// designated initialisers, which C++ accepts only in the order of declaration, so moving a field
// breaks the cases that use it. A field left out keeps its default, and an empty default is still
// checked: a case that does not mention `err` demands that standard error stays empty.
struct GuessCase {
  std::string name{};
  std::vector<std::string> args{};
  // A name that ends in a slash makes a folder instead of a file. The map is walked in order of
  // name, so "folder/" comes before anything named inside it and exists by the time a file is put
  // there.
  std::map<std::string, std::string> files{};  // made in the folder first
  // Then quillrot is run with each of these as its answers, to make its files.
  std::vector<std::string> quillrotMade{};
  // Applied after quillrot has run, so that a sweep it wrote can be cut off in the middle, and so
  // that a large file of NULs can be made without writing its bytes. The file has to exist by
  // then, since resizing a missing one throws.
  std::map<std::string, std::uintmax_t> resizedTo{};  // and these files cut or made longer
  // Left empty, the guess finds an empty text there rather than a closed stream. That is why a
  // case with neither a file nor any input expects the single line "256\t0%\t\tUTF-8": a shift
  // that changes nothing, no likelihood and an empty preview.
  std::string input{};                                // standard input
  // Standard output, or with `decoded`, the bytes written to it, which go to a file.
  bool decoded = false;
  std::string out{};
  std::string err{};
  int status = 0;
  On on = On::kEvery;
};

// GoogleTest finds this function by the type of its argument and uses it to describe the parameter
// in lists and failure messages. Without it the struct would be printed as raw bytes, pointers
// included, which differ from run to run.
void PrintTo(const GuessCase& c, std::ostream* out) { *out << c.name; }

// A case's name as a test's: its letters and digits, anything else an underscore.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& test) {
  // GoogleTest takes only letters, digits and underscores in the name of a parameterised test, and
  // no two the same within one instantiation. "top of zero" becomes "top_of_zero", so two cases
  // whose names differ only in spaces or punctuation would collide and the suite would not
  // register.
  std::string name = test.param.name;
  for (char& c : name) {
    // The cast to unsigned char is needed because isalnum is undefined for negative values, which
    // a byte above 0x7f has where char is signed.
    c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

// A fresh folder for each run, removed afterwards.
class GuessFolderTest : public testing::Test {
 protected:
  // Makes `root` and, inside it, `folder`. A failed ASSERT here makes GoogleTest skip the test
  // body, so no test goes on to write to a path that was not made.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillrot-guess-test-XXXXXX").string();
    // mkdtemp replaces the six X's in the string it is given, which is why the pattern is a
    // writable std::string and is read back into `root` only afterwards. The folder it makes is
    // open to its owner alone.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    folder = root / "work";
    fs::create_directory(folder);
  }

  // The overload that takes an error code is used so that a file that cannot be removed does not
  // throw out of the teardown and turn a passed test into a failed one.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Puts a file, or for a name with a slash at its end a folder, into the working folder; `bytes`
  // is ignored for a folder. Parents are not made, so "private/" has to come before
  // "private/secret.txt".
  void Make(const std::string& name, const std::string& bytes) const {
    if (name.ends_with("/")) {
      fs::create_directory(folder / name);
      return;
    }
    // Binary mode keeps CR, LF and Ctrl-Z as they are given. The stream is a temporary, so it is
    // flushed and closed at the end of this statement, before any program is started that reads
    // the file.
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }

  // Holds the working folder and, beside it, what a run writes: decoded text, output, errors, and
  // the copies kept in TMPDIR. Keeping them out of `folder` means a run sees none of them among
  // its own files.
  fs::path root;
  // The folder the programs are started in, so that the plain names in the cases, such as
  // prose.txt, resolve to the files made by Make.
  fs::path folder;
};

class GuessTest : public GuessFolderTest, public testing::WithParamInterface<GuessCase> {};

// The one body behind all the tables of GuessCase: it builds the input files in three steps, runs
// the guess once and compares output, errors and status in full. The three checks are EXPECTs, so
// a failing case shows all of them at once, which often tells more than the first difference
// alone.
TEST_P(GuessTest, PrintsExactly) {
  const GuessCase& c = GetParam();
  if ((c.on == On::kPosix && TargetIsWindows()) || (c.on == On::kWindows && !TargetIsWindows())) {
    GTEST_SKIP() << "not on this platform";
  }
  // These files come first because the answers given to quillrot below name some of them as its
  // input.
  for (const auto& [name, bytes] : c.files) {
    Make(name, bytes);
  }
  // Each string holds the three answers quillrot asks for, a line each: the input's name, the
  // shift and the output's name. "prose.txt\n3\nsecret.txt\n" writes one section under shift 3,
  // and a shift of 0 writes a sweep of all of them. A run that fails stops the case here, as the
  // guess would then only complain of a missing file.
  for (const std::string& answers : c.quillrotMade) {
    ASSERT_EQ(RunQuillrot(folder, answers).exitStatus, 0) << answers;
  }
  for (const auto& [name, size] : c.resizedTo) {
    fs::resize_file(folder / name, size);
  }
  // Decoded bytes go through a file because the captured output has its CR LFs read as LFs for a
  // Windows build, which would alter a text such as the one ending in "\r\n\x1a\xff". An empty
  // path leaves standard output captured as usual.
  const fs::path decodedTo = root / "decoded";
  const GuessOutcome outcome = RunGuess(folder, c.args, c.input, c.decoded ? decodedTo : "");
  EXPECT_EQ(c.decoded ? Slurp(decodedTo) : outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.exitStatus, c.status);
}

// Within the 32 767 characters a Windows command line may hold.
const std::string kLongOption = "--" + std::string(20'000, 'a');

// None of these cases makes a file, so the expected text also shows that the command line is
// judged before a file is opened: "a.txt --crib" complains of the missing value and says nothing
// of a.txt. Flags in a bundle act one by one: -dhx prints the help before it gets to x, while an
// unknown flag is quoted alone, without the -d in front of it. The 20,002-character option is
// quoted by its first 60 characters, dashes included, then three dots.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, GuessTest,
    testing::Values(
        GuessCase{.name = "help", .args = {"--help"}, .out = kUsage},
        GuessCase{
            .name = "help before a bad file", .args = {"--help", "missing.txt"}, .out = kUsage},
        GuessCase{.name = "version", .args = {"--version"}, .out = kVersion},
        GuessCase{.name = "unknown option",
                  .args = {"--colour"},
                  .err = BadCommandLine("unknown option '--colour'"),
                  .status = 2},
        GuessCase{.name = "unknown short option",
                  .args = {"-t", "3"},
                  .err = BadCommandLine("unknown option '-t'"),
                  .status = 2},
        GuessCase{.name = "help takes no value",
                  .args = {"--help=yes"},
                  .err = BadCommandLine("unknown option '--help=yes'"),
                  .status = 2},
        GuessCase{.name = "option that holds an escape sequence",
                  .args = {"--\x1b[2J"},
                  .err = BadCommandLine("unknown option '--\\x1b[2J'"),
                  .status = 2},
        GuessCase{.name = "overlong option",
                  .args = {kLongOption},
                  .err = BadCommandLine("unknown option '" + kLongOption.substr(0, 60) + "...'"),
                  .status = 2},
        GuessCase{.name = "top without its value",
                  .args = {"--top"},
                  .err = BadCommandLine("option '--top' needs a value"),
                  .status = 2},
        GuessCase{.name = "crib without its value",
                  .args = {"a.txt", "--crib"},
                  .err = BadCommandLine("option '--crib' needs a value"),
                  .status = 2},
        GuessCase{.name = "top of zero",
                  .args = {"--top", "0"},
                  .err = BadCommandLine("--top takes a whole number from 1 to 256, not '0'"),
                  .status = 2},
        GuessCase{
            .name = "top of all the shifts", .args = {"--top", "256"}, .out = "256\t0%\t\tUTF-8\n"},
        GuessCase{.name = "top past the shifts",
                  .args = {"--top=257"},
                  .err = BadCommandLine("--top takes a whole number from 1 to 256, not '257'"),
                  .status = 2},
        GuessCase{.name = "top beyond any integer",
                  .args = {"--top", "99999999999999999999"},
                  .err = BadCommandLine("--top takes a whole number from 1 to 256, not "
                                        "'99999999999999999999'"),
                  .status = 2},
        GuessCase{.name = "top with letters after",
                  .args = {"--top", "3x"},
                  .err = BadCommandLine("--top takes a whole number from 1 to 256, not '3x'"),
                  .status = 2},
        GuessCase{.name = "standard input named twice",
                  .args = {"-", "a.txt", "-"},
                  .err = BadCommandLine("standard input can be read only once, not again as '-'"),
                  .status = 2},
        GuessCase{.name = "short help", .args = {"-h"}, .out = kUsage},
        GuessCase{.name = "short version", .args = {"-V"}, .out = kVersion},
        // Options act in order: what stands after --help or --version is not read.
        GuessCase{.name = "version before a bad value",
                  .args = {"--version", "--top", "0"},
                  .out = kVersion},
        GuessCase{
            .name = "help in a bundle before an unknown flag", .args = {"-dhx"}, .out = kUsage},
        GuessCase{.name = "bad value before help",
                  .args = {"-n", "0", "--help"},
                  .err = BadCommandLine("--top takes a whole number from 1 to 256, not '0'"),
                  .status = 2},
        GuessCase{.name = "abbreviations", .args = {"--he"}, .out = kUsage},
        GuessCase{.name = "abbreviation of one letter", .args = {"--v"}, .out = kVersion},
        GuessCase{.name = "abbreviation without its value",
                  .args = {"--to"},
                  .err = BadCommandLine("option '--top' needs a value"),
                  .status = 2},
        GuessCase{.name = "abbreviation of a flag with a value",
                  .args = {"--dec=yes"},
                  .err = BadCommandLine("unknown option '--dec=yes'"),
                  .status = 2},
        GuessCase{.name = "no name before the value",
                  .args = {"--=3"},
                  .err = BadCommandLine("unknown option '--=3'"),
                  .status = 2},
        GuessCase{.name = "longer than the option",
                  .args = {"--tops", "3"},
                  .err = BadCommandLine("unknown option '--tops'"),
                  .status = 2},
        GuessCase{.name = "short option without its value",
                  .args = {"a.txt", "-c"},
                  .err = BadCommandLine("option '-c' needs a value"),
                  .status = 2},
        GuessCase{.name = "short option joined to a bad value",
                  .args = {"-n257"},
                  .err = BadCommandLine("--top takes a whole number from 1 to 256, not '257'"),
                  .status = 2},
        GuessCase{.name = "unknown flag in a bundle",
                  .args = {"-d\x1b"},
                  .err = BadCommandLine("unknown option '-\\x1b'"),
                  .status = 2}),
    CaseName<GuessCase>);

// The same options spelt the other ways GNU tools take them.
INSTANTIATE_TEST_SUITE_P(
    Spellings, GuessTest,
    testing::Values(GuessCase{.name = "top abbreviated, its value the next word",
                              .args = {"--to", "1", "prose.txt"},
                              .files = {{"prose.txt", Shifted(kProse, 3)}},
                              .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n"},
                    GuessCase{.name = "top abbreviated, its value after an equals sign",
                              .args = {"--t=1", "prose.txt"},
                              .files = {{"prose.txt", Shifted(kProse, 3)}},
                              .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n"},
                    GuessCase{.name = "short top joined to its value",
                              .args = {"-n1", "prose.txt"},
                              .files = {{"prose.txt", Shifted(kProse, 3)}},
                              .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n"},
                    GuessCase{.name = "short top after the file",
                              .args = {"prose.txt", "-n", "1"},
                              .files = {{"prose.txt", Shifted(kProse, 3)}},
                              .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n"},
                    GuessCase{.name = "short crib, its value the next word",
                              .args = {"-c", "fixed amount", "-n", "2"},
                              .input = Shifted(kProse, 40),
                              .out = "-40\t100%\t" + kProsePreview + "\tUTF-8\n"},
                    GuessCase{.name = "short crib joined to its value, which starts with a dash",
                              .args = {"-c-a", "-n1"},
                              .input = "an x-axis",
                              .out = "256\t100%\tan x-axis\tUTF-8\n"},
                    GuessCase{.name = "crib abbreviated",
                              .args = {"--cr", "the guess"},
                              .input = Shifted(kProse, -7),
                              .out = "7\t100%\t" + kProsePreview + "\tUTF-8\n"},
                    GuessCase{.name = "crib that looks like an option",
                              .args = {"--crib", "--top", "--top", "1"},
                              .input = "the --top option",
                              .out = "256\t100%\tthe --top option\tUTF-8\n"},
                    GuessCase{.name = "decode abbreviated",
                              .args = {"--d"},
                              .input = Shifted(kProse, 9),
                              .decoded = true,
                              .out = kProse},
                    GuessCase{.name = "decode bundled with a top",
                              .args = {"-dn1", "prose.txt"},
                              .files = {{"prose.txt", Shifted(kProse, 9)}},
                              .decoded = true,
                              .out = kProse},
                    GuessCase{.name = "the last value counts",
                              .args = {"-n", "3", "--top=1"},
                              .input = kProse,
                              .out = "256\t100%\t" + kProsePreview + "\tUTF-8\n"},
                    GuessCase{.name = "an option after two dashes is a file",
                              .args = {"--", "-n"},
                              .err = "quillrot-guess: -n: No such file or directory\n",
                              .status = 1}),
    CaseName<GuessCase>);

// The first field is the shift that undoes the one applied: 3 gives -3, 100 gives -100, 128 stays
// 128, and a plain text gives 256. In the case of lost line ends the shift is 10 - 110 = -100,
// which turns each "n" into LF; these go when the text is loaded, so "amount" comes back as
// "amout". The preview still fills its 60 characters, which is why a space follows the comma
// there.
INSTANTIATE_TEST_SUITE_P(
    Input, GuessTest,
    testing::Values(
        GuessCase{.name = "file",
                  .args = {"--top", "1", "prose.txt"},
                  .files = {{"prose.txt", Shifted(kProse, 3)}},
                  .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n"},
        GuessCase{.name = "standard input without a file",
                  .args = {"--top=1"},
                  .input = Shifted(kProse, 100),
                  .out = "-100\t100%\t" + kProsePreview + "\tUTF-8\n"},
        GuessCase{
            .name = "bytes the shift made line ends are gone",
            .args = {"--top=1"},
            .input = Shifted(kProse, '\n' - 'n'),
            .out =
                "100\t100%\tQuillrot shifts every byte of a text file by a fixed amout, \tUTF-8\n"},
        GuessCase{.name = "standard input as a dash",
                  .args = {"--top=1", "-"},
                  .input = Shifted(kProse, 128),
                  .out = "128\t100%\t" + kProsePreview + "\tUTF-8\n"},
        GuessCase{.name = "file named like an option after two dashes",
                  .args = {"--top=1", "--", "-prose.txt"},
                  .files = {{"-prose.txt", kProse}},
                  .out = "256\t100%\t" + kProsePreview + "\tUTF-8\n"},
        GuessCase{.name = "three candidates by default",
                  .args = {"prose.txt"},
                  .files = {{"prose.txt", Shifted(kProse, 1)}},
                  .out = "-1\t100%\t" + kProsePreview +
                         "\tUTF-8\n"
                         "1\t0%\tSwknntqv\"ujkhvu\"gxgt{\"d{vg\"qh\"c\"vgzv\"hkng\"d{"
                         "\"c\"hkzgf\"coqwpv.\tUTF-8\n"
                         "256\t0%\tRvjmmspu!tijgut!fwfsz!czuf!pg!b!ufyu!gjmf!cz!b!gjyfe!bnpvou-"
                         "\tUTF-8\n"},
        GuessCase{.name = "empty input", .out = "256\t0%\t\tUTF-8\n"},
        GuessCase{.name = "line ends taken out as quillrot loads the file",
                  .args = {"--top=1"},
                  .input = "Several lines\r\nof plain\r\ntext here\n",
                  .out = "256\t100%\tSeveral linesof plaintext here\tUTF-8\n"},
        // Read as quillrot loads the file: a lone CR at the very end is text, a CR LF there
        // a line end.
        GuessCase{.name = "CR at the very end is text",
                  .args = {"--top=1"},
                  .input = "Plain English words\r",
                  .out = "256\t100%\tPlain English words\\x0d\tUTF-8\n"},
        GuessCase{.name = "CR LF at the very end is a line end",
                  .args = {"--top=1"},
                  .input = "Plain English words\r\n",
                  .out = "256\t100%\tPlain English words\tUTF-8\n"},
        GuessCase{.name = "text ends at Ctrl-Z on Windows",
                  .args = {"--top=1"},
                  .input = "Plain English words\x1a\x1b[2J",
                  .out = "256\t100%\tPlain English words\tUTF-8\n",
                  .on = On::kWindows},
        GuessCase{.name = "Ctrl-Z is text elsewhere",
                  .args = {"--top=1"},
                  .input = "Plain English words\x1a\x1b[2J",
                  .out = "256\t98%\tPlain English words\\x1a\\x1b[2J\tUTF-8\n",
                  .on = On::kPosix},
        GuessCase{.name = "preview of escape sequences and invalid UTF-8",
                  .args = {"--top=1"},
                  .input = "Plain text with \x1b]0;owned\x07 and \xff\xfe bytes, grüße \xc3",
                  .out = "256\t98%\tPlain text with \\x1b]0;owned\\x07 and \\xff\\xfe bytes, "
                         "grüße \\xc3\tUTF-8\n"},
        // Either would reorder the fields after it on a terminal that honours them.
        GuessCase{.name = "preview of bidirectional controls",
                  .args = {"--top=1"},
                  .input = "Plain text with \xe2\x80\xae reversed and \xe2\x81\xa6 isolated words",
                  .out = "256\t100%\tPlain text with \\xe2\\x80\\xae reversed and "
                         "\\xe2\\x81\\xa6 isolated words\tUTF-8\n"},
        GuessCase{.name = "name that holds a right-to-left override",
                  .args = {"\xe2\x80\xae"
                           "txt.exe"},
                  .err = "quillrot-guess: \\xe2\\x80\\xaetxt.exe: No such file or "
                         "directory\n",
                  .status = 1,
                  .on = On::kPosix},
        // A C1 control in UTF-8, and the same byte alone, which a terminal of 8-bit codes
        // takes for CSI.
        GuessCase{.name = "name that holds a C1 control",
                  .args = {"a\xc2\x9b"
                           "2J.txt"},
                  .err = "quillrot-guess: a\\xc2\\x9b2J.txt: No such file or directory\n",
                  .status = 1,
                  .on = On::kPosix},
        GuessCase{.name = "name that holds a lone byte of 0x9b",
                  .args = {"a\x9b"
                           "2J.txt"},
                  .err = "quillrot-guess: a\\x9b2J.txt: No such file or directory\n",
                  .status = 1,
                  .on = On::kPosix},
        GuessCase{.name = "missing file",
                  .args = {"missing.txt"},
                  .err = "quillrot-guess: missing.txt: No such file or directory\n",
                  .status = 1},
        GuessCase{.name = "name that holds an escape sequence",
                  .args = {"\x1b[2J.txt"},
                  .err = "quillrot-guess: \\x1b[2J.txt: No such file or directory\n",
                  .status = 1,
                  .on = On::kPosix},
        GuessCase{.name = "folder",
                  .args = {"folder"},
                  .files = {{"folder/", ""}},
                  .err = "quillrot-guess: folder: Is a directory\n",
                  .status = 1,
                  .on = On::kPosix}),
    CaseName<GuessCase>);

// With a line end made by the shift, 10 - 32 = -22 turns each space into LF. The preview has lost
// the spaces, yet "a text" is found, so the match takes in what the preview leaves out. For the
// crib "Q" in "Plain words, Q" the three lines come from three bytes: Q itself under 256, P (80)
// under 1, and the comma (44) under 37, since 44 + 37 = 81.
INSTANTIATE_TEST_SUITE_P(
    Crib, GuessTest,
    testing::Values(
        GuessCase{.name = "only the shift that holds it",
                  .args = {"--crib", "fixed amount", "prose.txt"},
                  .files = {{"prose.txt", Shifted(kProse, 40)}},
                  .out = "-40\t100%\t" + kProsePreview + "\tUTF-8\n"},
        GuessCase{.name = "as one word",
                  .args = {"--crib=the guess", "prose.txt"},
                  .files = {{"prose.txt", Shifted(kProse, -7)}},
                  .out = "7\t100%\t" + kProsePreview + "\tUTF-8\n"},
        GuessCase{
            .name = "across a line end the shift made",
            .args = {"--crib", "a text"},
            .input = Shifted(kProse, '\n' - ' '),
            .out =
                "22\t100%\tQuillrotshiftseverybyteofatextfilebyafixedamount,andtheguess\tUTF-8\n"},
        GuessCase{.name = "ranked among the shifts that hold it",
                  .args = {"--crib", "Q"},
                  .input = "Plain words, Q",
                  .out = "256\t100%\tPlain words, Q\tUTF-8\n"
                         "1\t0%\tQmbjo!xpset-!R\tUTF-8\n"
                         "37\t0%\tu\\x91\\x86\\x8e\\x93E\\x9c\\x94\\x97\\x89\\x98QEv\tUTF-8\n"},
        GuessCase{.name = "beyond ASCII, in a file named beyond ASCII",
                  .args = {"--crib", "Grüße", "grüße.txt"},
                  .files = {{"grüße.txt", Shifted("Viele Grüße aus der Straße", 5)}},
                  .out = "-5\t100%\tViele Grüße aus der Straße\tUTF-8\n"},
        GuessCase{.name = "held by no shift",
                  .args = {"--crib", "xyzzy", "prose.txt"},
                  .files = {{"prose.txt", kProse}},
                  .err = "quillrot-guess: prose.txt: no shift gives a text containing 'xyzzy'\n",
                  .status = 1},
        GuessCase{.name = "held by no shift of an empty text",
                  .args = {"--crib", "a"},
                  .err = "quillrot-guess: standard input: no shift gives a text containing 'a'\n",
                  .status = 1},
        GuessCase{.name = "held by no shift of a file whose name holds a bidirectional control",
                  .args = {"--crib", "xyzzy",
                           "\xe2\x81\xa6"
                           "a.txt"},
                  .files = {{"\xe2\x81\xa6"
                             "a.txt",
                             kProse}},
                  .err = "quillrot-guess: \\xe2\\x81\\xa6a.txt: no shift gives a text "
                         "containing 'xyzzy'\n",
                  .status = 1,
                  .on = On::kPosix},
        GuessCase{.name = "that holds an escape sequence",
                  .args = {"--crib", "\x1b[0m"},
                  .input = "words",
                  .err = "quillrot-guess: standard input: no shift gives a text containing "
                         "'\\x1b[0m'\n",
                  .status = 1}),
    CaseName<GuessCase>);

// With several files, each line starts with the file's name and a tab, and a file that
// fails is named while the others still go on.
INSTANTIATE_TEST_SUITE_P(
    SeveralFiles, GuessTest,
    testing::Values(
        GuessCase{.name = "each line after its file's name",
                  .args = {"-n1", "b.txt", "a.txt"},
                  .files = {{"a.txt", Shifted(kProse, 3)}, {"b.txt", "Plain words, Q"}},
                  .out = "b.txt\t256\t100%\tPlain words, Q\tUTF-8\n"
                         "a.txt\t-3\t100%\t" +
                         kProsePreview + "\tUTF-8\n"},
        GuessCase{.name = "standard input among them",
                  .args = {"--top=2", "a.txt", "-"},
                  .files = {{"a.txt", "Plain words, Q"}},
                  .input = Shifted(kProse, 1),
                  .out = "a.txt\t256\t100%\tPlain words, Q\tUTF-8\n"
                         "a.txt\t2\t0%\tRnckp\"yqtfu.\"S\tUTF-8\n"
                         "standard input\t-1\t100%\t" +
                         kProsePreview +
                         "\tUTF-8\n"
                         "standard input\t1\t0%\tSwknntqv\"ujkhvu\"gxgt{\"d{vg\"qh\"c\"vgzv\"hkng"
                         "\"d{\"c\"hkzgf\"coqwpv.\tUTF-8\n"},
        GuessCase{.name = "names escaped",
                  .args = {"-n1", "\x1b[2J.txt", "tab\there.txt"},
                  .files = {{"\x1b[2J.txt", kProse}, {"tab\there.txt", kProse}},
                  .out = "\\x1b[2J.txt\t256\t100%\t" + kProsePreview +
                         "\tUTF-8\n"
                         "tab\\x09here.txt\t256\t100%\t" +
                         kProsePreview + "\tUTF-8\n",
                  .on = On::kPosix},
        GuessCase{.name = "one missing",
                  .args = {"-n1", "missing.txt", "a.txt"},
                  .files = {{"a.txt", kProse}},
                  .out = "a.txt\t256\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = "quillrot-guess: missing.txt: No such file or directory\n",
                  .status = 1},
        GuessCase{.name = "a crib held in one only",
                  .args = {"-n1", "-c", "words, Q", "a.txt", "b.txt"},
                  .files = {{"a.txt", kProse}, {"b.txt", "Plain words, Q"}},
                  .out = "b.txt\t256\t100%\tPlain words, Q\tUTF-8\n",
                  .err = "quillrot-guess: a.txt: no shift gives a text containing 'words, Q'\n",
                  .status = 1},
        GuessCase{.name = "a crib held in none",
                  .args = {"-c", "xyzzy", "a.txt", "b.txt"},
                  .files = {{"a.txt", kProse}, {"b.txt", "Plain words, Q"}},
                  .err = "quillrot-guess: a.txt: no shift gives a text containing 'xyzzy'\n"
                         "quillrot-guess: b.txt: no shift gives a text containing 'xyzzy'\n",
                  .status = 1},
        GuessCase{.name = "quillrot's own file named on standard error",
                  .args = {"-n1", "secret.txt", "sweep.txt", "prose.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n3\nsecret.txt\n", "prose.txt\n0\nsweep.txt\n"},
                  .out = "secret.txt\t-3\t100%\t" + kProsePreview +
                         "\tUTF-8\n"
                         "sweep.txt\t0\t100%\t" +
                         kProsePreview +
                         "\tUTF-8\n"
                         "prose.txt\t256\t100%\t" +
                         kProsePreview + "\tUTF-8\n",
                  .err = "quillrot-guess: secret.txt: one section written by quillrot with shift "
                         "3: the first field is the shift that gives its text back\n"
                         "quillrot-guess: sweep.txt: a sweep written by quillrot: the first field "
                         "names its section that reads plainly\n"},
        GuessCase{.name = "decoded one after another",
                  .args = {"-d", "a.txt", "secret.txt", "-", "b.txt"},
                  .files = {{"a.txt", Shifted(kProse, 3)},
                            {"b.txt", Shifted("no line end", 50)},
                            {"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n-100\nsecret.txt\n"},
                  .input = Shifted(kEscapes, 5),
                  .decoded = true,
                  .out = kProse + kProseLoaded + kEscapes + "no line end",
                  .err = "quillrot-guess: secret.txt: one section written by quillrot with shift "
                         "-100: the first field is the shift that gives its text back\n"},
        GuessCase{.name = "decoded but for one missing",
                  .args = {"-d", "a.txt", "missing.txt", "b.txt"},
                  .files = {{"a.txt", Shifted(kProse, 3)}, {"b.txt", kProse}},
                  .decoded = true,
                  .out = kProse + kProse,
                  .err = "quillrot-guess: missing.txt: No such file or directory\n",
                  .status = 1}),
    CaseName<GuessCase>);

// Bytes that look random, the same in every run.
std::string Scrambled(std::size_t size) {
  // The previews of the two cases with random bytes are spelt out from this very sequence, so
  // changing the seed, the multiplier or the byte taken changes both. The first byte is 0xa1: the
  // one case shows it under shift 60 as \xdd, the other under 78 as \xef.
  std::string bytes(size, '\0');
  std::uint32_t state = 20261222;
  for (char& byte : bytes) {
    // The state is unsigned and 32 bits wide, so the product wraps modulo 2^32 by definition and
    // gives the same sequence on every platform.
    state = state * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat after short cycles:
    // the lowest one merely alternates between 0 and 1, and the text would show a pattern.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Files without text: no figure says one of their shifts reads.
INSTANTIATE_TEST_SUITE_P(
    NoText, GuessTest,
    testing::Values(
        GuessCase{.name = "NULs",
                  .args = {"--top=1"},
                  .input = std::string(1000, '\0'),
                  .out = "32\t0%\t" + std::string(60, ' ') + "\tUTF-8\n"},
        GuessCase{.name = "spaces",
                  .args = {"--top=1"},
                  .input = std::string(1000, ' '),
                  .out = "256\t0%\t" + std::string(60, ' ') + "\tUTF-8\n"},
        GuessCase{.name = "one letter",
                  .args = {"--top=1"},
                  .input = std::string(600, 'e'),
                  .out = "-69\t0%\t" + std::string(60, ' ') + "\tUTF-8\n"},
        GuessCase{.name = "two bytes alternating",
                  .args = {"--top=1"},
                  .input = Repeat("ab", 500),
                  .out = "13\t0%\t" + Repeat("no", 30) + "\tUTF-8\n"},
        GuessCase{
            .name = "random bytes",
            .args = {"--top=1"},
            .input = Scrambled(1000),
            .out = "60\t0%\t\\xdd\\x08\\xfeR2\\xe1\\x11\\xb7\\x80H\\xb2\\xc7=\\xa3e\\x8aY\\x1c"
                   "\xC6\x9E"
                   "\\xbd\\xea\\x1e\\xb76"
                   "\xDA\x84"
                   "\\xba\\xf4\\xf6\\xf25d\\x08\\xa1\\xcc\\x0eT\\x99\\xe5\\xd6\\xc1-\\x95\\xb1Z"
                   "\\xf6\\xab\\xb2\\xcejX\\x09a(\\xbfPu\\x9c\\x87>\\x9f\tUTF-8\n",
            .on = On::kPosix},
        GuessCase{.name = "random bytes, which end at a Ctrl-Z on Windows",
                  .args = {"--top=1"},
                  .input = Scrambled(1000),
                  .out = "78\t0%\t\\xef\\x1a\\x10dD\\xf3#\xC9\x92Z\\xc4\\xd9O\\xb5w"
                         "\\x9ck.\xD8\xB0\\xcf\\xfc0\\xc9H\\xec\\x96\\xcc\\x06\\x08"
                         "\\x04Gv\\x1a\\xb3\\xde f\\xab\\xf7\\xe8\\xd3?\\xa7\\xc3l"
                         "\\x08\\xbd\\xc4\\xe0|j\\x1bs:\\xd1b\\x87\\xae\\x99P\\xb1"
                         "\tUTF-8\n",
                  .on = On::kWindows},
        GuessCase{.name = "a sparse file of NULs",
                  .args = {"--top=1", "sparse"},
                  .files = {{"sparse", ""}},
                  .resizedTo = {{"sparse", std::uintmax_t{64} << 20}},
                  .out = "32\t0%\t" + std::string(60, ' ') + "\tUTF-8\n"}),
    CaseName<GuessCase>);

// Files that quillrot wrote, made by the quillrot under test (under Wine, the Windows
// build's, with CR LF), and a text that only begins like one.
const std::string kBannerText = "QUILLROT (Tessarine) SHIFT:\n\nDear reader, the files are here.\n";
// A sweep as the Windows build writes it, every LF as CR LF, of kProseLoaded and a "y"
// shifted by 20: its first section, of shift -128, ends in a CR that no LF follows.
const std::string kWindowsSweepEndingInCr =
    Slurp(fs::path(QUILLROT_FIXTURES) / "windows-sweep-ending-in-cr.txt");

// A section's shift is taken modulo 256 to get the first field: 300 leaves 44 and gives -44, the
// lowest int leaves 0 and gives 256, the highest leaves 255 and gives 1. A text shifted by 10 and
// then by -7 needs -3. For a sweep the field is a section's label instead: a source shifted by 20
// reads plainly in section -20. The sweep cut at 700 bytes ends within its first few sections,
// long before that one, and the label is still expected.
INSTANTIATE_TEST_SUITE_P(
    QuillrotFiles, GuessTest,
    testing::Values(
        GuessCase{.name = "one section",
                  .args = {"--top", "1", "secret.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n3\nsecret.txt\n"},
                  .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = OneSection("secret.txt", 3)},
        GuessCase{.name = "one section of a shift beyond a byte",
                  .args = {"--top", "1", "secret.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n300\nsecret.txt\n"},
                  .out = "-44\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = OneSection("secret.txt", 300)},
        // Reckoned with as what they do to a byte, so that nothing overflows: the
        // sanitizers' build stops at an overflow.
        GuessCase{.name = "one section of the lowest shift",
                  .args = {"--top", "1", "secret.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n-2147483648\nsecret.txt\n"},
                  .out = "256\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = OneSection("secret.txt", INT32_MIN)},
        GuessCase{.name = "one section of the highest shift",
                  .args = {"--top", "1", "secret.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n2147483647\nsecret.txt\n"},
                  .out = "1\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = OneSection("secret.txt", INT32_MAX)},
        GuessCase{.name = "one section of a shifted text",
                  .args = {"--top", "2", "again.txt"},
                  .files = {{"secret.txt", Shifted(kProse, 10)}},
                  .quillrotMade = {"secret.txt\n-7\nagain.txt\n"},
                  .out = "-3\t100%\t" + kProsePreview +
                         "\tUTF-8\n"
                         "-1\t0%\tSwknntqv\"ujkhvu\"gxgt{\"d{vg\"qh\"c\"vgzv\"hkng\"d{"
                         "\"c\"hkzgf\"coqwpv.\tUTF-8\n",
                  .err = OneSection("again.txt", -7)},
        GuessCase{.name = "sweep",
                  .args = {"--top", "2", "sweep.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n0\nsweep.txt\n"},
                  .out = "0\t100%\t" + kProsePreview +
                         "\tUTF-8\n"
                         "2\t0%\tSwknntqv\"ujkhvu\"gxgt{\"d{vg\"qh\"c\"vgzv\"hkng\"d{"
                         "\"c\"hkzgf\"coqwpv.\tUTF-8\n",
                  .err = Sweep("sweep.txt")},
        GuessCase{.name = "sweep whose first section reads plainly",
                  .args = {"--top", "1", "sweep.txt"},
                  .files = {{"secret.txt", Shifted(kProse, -128)}},
                  .quillrotMade = {"secret.txt\n0\nsweep.txt\n"},
                  .out = "-128\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = Sweep("sweep.txt")},
        GuessCase{.name = "sweep cut short",
                  .args = {"--top", "1", "sweep.txt"},
                  .files = {{"secret.txt", Shifted(kProse, 20)}},
                  .quillrotMade = {"secret.txt\n0\nsweep.txt\n"},
                  .resizedTo = {{"sweep.txt", 700}},
                  .out = "-20\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = Sweep("sweep.txt")},
        GuessCase{
            .name = "sweep from standard input",
            .args = {"--top", "1"},
            .input = "QUILLROT (Tessarine) SHIFT:\n\n\n\nShift: -128\n---------------------\n" +
                     Shifted(kProseLoaded, -128) + "\n\nShift: -127\n---------------------\n" +
                     Shifted(kProseLoaded, -127),
            .out = "0\t100%\t" + kProsePreview + "\tUTF-8\n",
            .err = Sweep("standard input")},
        // Read to the second header, past where its first mebibyte settled the ranking.
        GuessCase{
            .name = "sweep whose first section is longer than settles the ranking",
            .args = {"--top", "1", "sweep.txt"},
            .files = {{"sweep.txt",
                       "QUILLROT (Tessarine) SHIFT:\n\n\n\nShift: -128\n---------------------\n" +
                           Shifted(Repeat(kProseLoaded, 13000), -128) +
                           "\n\nShift: -127\n---------------------\n" +
                           Shifted(Repeat(kProseLoaded, 100), -127)}},
            .out = "0\t100%\t" + kProsePreview + "\tUTF-8\n",
            .err = Sweep("sweep.txt")},
        GuessCase{.name = "sweep of the Windows build whose first section ends in a lone CR",
                  .args = {"--top", "1", "sweep.txt"},
                  .files = {{"sweep.txt", kWindowsSweepEndingInCr}},
                  .out = "-20\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = Sweep("sweep.txt")},
        // --quiet leaves out the note, never what went wrong.
        GuessCase{.name = "one section, quiet",
                  .args = {"-q", "--top", "1", "secret.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n3\nsecret.txt\n"},
                  .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n"},
        GuessCase{.name = "sweep decoded, quiet by an abbreviation",
                  .args = {"--qu", "-d", "sweep.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n0\nsweep.txt\n"},
                  .decoded = true,
                  .out = kProseLoaded},
        GuessCase{.name = "quiet among several, one missing",
                  .args = {"-qn1", "secret.txt", "missing.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n3\nsecret.txt\n"},
                  .out = "secret.txt\t-3\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = "quillrot-guess: missing.txt: No such file or directory\n",
                  .status = 1},
        GuessCase{.name = "note of a file whose name holds an escape sequence",
                  .args = {"--top", "1", "\x1b[2J.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n3\n\x1b[2J.txt\n"},
                  .out = "-3\t100%\t" + kProsePreview + "\tUTF-8\n",
                  .err = OneSection("\\x1b[2J.txt", 3),
                  .on = On::kPosix},
        GuessCase{
            .name = "text that begins like a banner",
            .args = {"--top", "1"},
            .input = kBannerText,
            .out =
                "256\t100%\tQUILLROT (Tessarine) SHIFT:Dear reader, the files are here.\tUTF-8\n"}),
    CaseName<GuessCase>);

// Decoding a plain file gives back all its bytes, line ends included, while a section gives
// kProseLoaded, since quillrot had dropped the last LF when it loaded the text. With the crib "R",
// shift 1 would do, from Q, but the text written is that of shift 2, from P: the best in the
// ranking counts, not the smallest number. In the sweep from standard input the first section is
// 100 away from plain, so the plain one is that labelled -128 - 100 = -228, which is 28 as a byte.
INSTANTIATE_TEST_SUITE_P(
    Decode, GuessTest,
    testing::Values(
        GuessCase{.name = "every byte of a file",
                  .args = {"--decode", "prose.txt"},
                  .files = {{"prose.txt", Shifted(kProse + kEscapes + "\r\n\x1a\xff", 3)}},
                  .decoded = true,
                  .out = kProse + kEscapes + "\r\n\x1a\xff"},
        GuessCase{.name = "standard input",
                  .args = {"-d"},
                  .input = Shifted(kProse + kProse, 77),
                  .decoded = true,
                  .out = kProse + kProse},
        GuessCase{.name = "under the first shift that holds the crib",
                  .args = {"--crib", "R", "--decode"},
                  .input = "Plain words, Q",
                  .decoded = true,
                  .out = "Rnckp\"yqtfu.\"S"},
        GuessCase{.name = "text already plain",
                  .args = {"-d", "prose.txt"},
                  .files = {{"prose.txt", kProse}},
                  .decoded = true,
                  .out = kProse},
        GuessCase{.name = "the section of one that quillrot wrote",
                  .args = {"-d", "secret.txt"},
                  .files = {{"prose.txt", kProse + kProse}},
                  .quillrotMade = {"prose.txt\n-100\nsecret.txt\n"},
                  .decoded = true,
                  .out = kProseLoaded + kProseLoaded,
                  .err = OneSection("secret.txt", -100)},
        GuessCase{
            .name = "the plain section of a sweep from standard input",
            .args = {"--decode"},
            .input = "QUILLROT (Tessarine) SHIFT:\n\n\n\nShift: -128\n---------------------\n" +
                     Shifted(kProseLoaded, 100) + "\n\nShift: -127\n---------------------\n" +
                     Shifted(kProseLoaded, 101),
            .decoded = true,
            .out = kProseLoaded,
            .err = Sweep("standard input")},
        GuessCase{.name = "the section of the highest shift",
                  .args = {"-d", "secret.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n2147483647\nsecret.txt\n"},
                  .decoded = true,
                  .out = kProseLoaded,
                  .err = OneSection("secret.txt", INT32_MAX)},
        GuessCase{.name = "the section of the lowest shift",
                  .args = {"-d", "secret.txt"},
                  .files = {{"prose.txt", kProse}},
                  .quillrotMade = {"prose.txt\n-2147483648\nsecret.txt\n"},
                  .decoded = true,
                  .out = kProseLoaded,
                  .err = OneSection("secret.txt", INT32_MIN)},
        GuessCase{.name = "the section of a Windows sweep, to the lone CR that ends it",
                  .args = {"-d", "sweep.txt"},
                  .files = {{"sweep.txt", kWindowsSweepEndingInCr}},
                  .decoded = true,
                  .out = kProseLoaded + "y",
                  .err = Sweep("sweep.txt")},
        GuessCase{.name = "a crib held by no shift",
                  .args = {"--crib", "xyzzy", "-d"},
                  .input = kProse,
                  .decoded = true,
                  .err = "quillrot-guess: standard input: no shift gives a text containing "
                         "'xyzzy'\n",
                  .status = 1}),
    CaseName<GuessCase>);

// A Russian text in two code pages, a German one in ISO-8859-1 and an English one in
// UTF-16 with its byte-order mark, as Python's codecs write them.
// "Съешь же ещё этих мягких французских булок, да выпей же чаю. Широкая электрификация
// южных губерний даст мощный толчок подъёму сельского хозяйства.", and its start:
const std::string kRussianPreview = "Съешь же ещё этих мягких французских булок, да выпей же чаю.";
// The same sentences as in kRussianKoi8r, in other bytes. Both cases expect kRussianPreview, so
// only the shift and the name in the last column tell them apart; a change to the wording has to
// be made in both strings and in the preview.
const std::string kRussianWindows1251 =
    "\xd1\xfa\xe5\xf8\xfc \xe6\xe5 \xe5\xf9\xb8 \xfd\xf2\xe8\xf5 \xec\xff\xe3\xea\xe8\xf5 "
    "\xf4\xf0\xe0\xed\xf6\xf3\xe7\xf1\xea\xe8\xf5 \xe1\xf3\xeb\xee\xea, \xe4\xe0 "
    "\xe2\xfb\xef\xe5\xe9 \xe6\xe5 \xf7\xe0\xfe. \xd8\xe8\xf0\xee\xea\xe0\xff "
    "\xfd\xeb\xe5\xea\xf2\xf0\xe8\xf4\xe8\xea\xe0\xf6\xe8\xff \xfe\xe6\xed\xfb\xf5 "
    "\xe3\xf3\xe1\xe5\xf0\xed\xe8\xe9 \xe4\xe0\xf1\xf2 \xec\xee\xf9\xed\xfb\xe9 "
    "\xf2\xee\xeb\xf7\xee\xea \xef\xee\xe4\xfa\xb8\xec\xf3 "
    "\xf1\xe5\xeb\xfc\xf1\xea\xee\xe3\xee \xf5\xee\xe7\xff\xe9\xf1\xf2\xe2\xe0.\n";
// In this code page the letters stand in quite another order than in windows-1251: the first one
// is 0xf3 here and 0xd1 there. Read in the wrong one of the two, the text is still made of
// Cyrillic letters, but not of words, which is what makes the pair a test of the encoding column.
const std::string kRussianKoi8r =
    "\xf3\xdf\xc5\xdb\xd8 \xd6\xc5 \xc5\xdd\xa3 \xdc\xd4\xc9\xc8 \xcd\xd1\xc7\xcb\xc9\xc8 "
    "\xc6\xd2\xc1\xce\xc3\xd5\xda\xd3\xcb\xc9\xc8 \xc2\xd5\xcc\xcf\xcb, \xc4\xc1 "
    "\xd7\xd9\xd0\xc5\xca \xd6\xc5 \xde\xc1\xc0. \xfb\xc9\xd2\xcf\xcb\xc1\xd1 "
    "\xdc\xcc\xc5\xcb\xd4\xd2\xc9\xc6\xc9\xcb\xc1\xc3\xc9\xd1 \xc0\xd6\xce\xd9\xc8 "
    "\xc7\xd5\xc2\xc5\xd2\xce\xc9\xca \xc4\xc1\xd3\xd4 \xcd\xcf\xdd\xce\xd9\xca "
    "\xd4\xcf\xcc\xde\xcf\xcb \xd0\xcf\xc4\xdf\xa3\xcd\xd5 "
    "\xd3\xc5\xcc\xd8\xd3\xcb\xcf\xc7\xcf \xc8\xcf\xda\xd1\xca\xd3\xd4\xd7\xc1.\n";
// The literal is broken after \xfc and \xdf because a hexadecimal escape runs on for as long as
// hexadecimal digits follow: "\xfcber" would take the b and the e into the escape and not compile.
// No break is needed after \xf6 or \xe4, as the letters after them, l, m and h, are not digits.
const std::string kGermanIso88591 =
    "Zw\xf6lf Boxk\xe4mpfer jagen Viktor quer \xfc"
    "ber den gro\xdf"
    "en Sylter Deich, w\xe4hrend Franz gr\xfc\xdft.\n";
// Cut at 60 characters, not bytes: in UTF-8 this string takes 64, as ö, ä, ü and ß have two each.
// A preview counted in bytes would stop earlier.
const std::string kGermanPreview = "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter De";

// Works for ASCII alone, as the high byte of each unit is written as zero. "Q" gives the mark ff
// fe and then 51 00, low byte first; an LF gives 0a 00, whose first byte looks like a line end to
// a program that reads bytes.
std::string Utf16LeWithMark(std::string_view ascii) {
  std::string bytes = "\xff\xfe";
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Has line ends in the middle as well as at its end. In UTF-16 each is 0a 00, and quillrot takes
// the 0a out when it loads the file, which leaves the text after it one byte out of step with its
// two-byte units. The preview of the sweep is expected to hold both line ends again, shown as
// \x0a\x00 after "Anna," and "door.".
const std::string kLetter = "Dear Anna,\nthe keys are under the mat by the door.\nSee you soon.\n";

// Each text shifted: the preview shows it in UTF-8, the fourth column names its
// encoding, and --decode gives its own bytes back. A sweep that quillrot made of a text
// in UTF-16 is read as that text, its LFs put back.
INSTANTIATE_TEST_SUITE_P(
    Encodings, GuessTest,
    testing::Values(GuessCase{.name = "Russian in windows-1251",
                              .args = {"-n1", "secret.txt"},
                              .files = {{"secret.txt", Shifted(kRussianWindows1251, 5)}},
                              .out = "-5\t100%\t" + kRussianPreview + "\twindows-1251\n"},
                    GuessCase{.name = "Russian in KOI8-R",
                              .args = {"-n1", "secret.txt"},
                              .files = {{"secret.txt", Shifted(kRussianKoi8r, -30)}},
                              .out = "30\t100%\t" + kRussianPreview + "\tKOI8-R\n"},
                    GuessCase{.name = "German in ISO-8859-1",
                              .args = {"-n1", "secret.txt"},
                              .files = {{"secret.txt", Shifted(kGermanIso88591, 7)}},
                              .out = "-7\t100%\t" + kGermanPreview + "\tISO-8859-1\n"},
                    GuessCase{.name = "English in UTF-16LE with its byte-order mark",
                              .args = {"-n1", "secret.txt"},
                              .files = {{"secret.txt", Shifted(Utf16LeWithMark(kProse), 3)}},
                              .out = "-3\t100%\t" + kProsePreview + "\tUTF-16LE\n"},
                    GuessCase{.name = "English in UTF-16LE, swept by quillrot",
                              .args = {"-n1", "sweep.txt"},
                              .files = {{"letter.txt", Utf16LeWithMark(kLetter)}},
                              .quillrotMade = {"letter.txt\n0\nsweep.txt\n"},
                              .out = "0\t100%\tDear Anna,\\x0a\\x00the keys are under the mat by "
                                     "the door.\\x0a\\x00See you s\tUTF-16LE\n",
                              .err = Sweep("sweep.txt")},
                    GuessCase{.name = "decoded in windows-1251, not converted",
                              .args = {"-d", "secret.txt"},
                              .files = {{"secret.txt", Shifted(kRussianWindows1251, 5)}},
                              .decoded = true,
                              .out = kRussianWindows1251}),
    CaseName<GuessCase>);

// On a terminal the decoded text cannot drive it: its control bytes, but for tab and
// LF, its C1 and bidirectional controls are shown escaped, and so are bytes outside
// UTF-8. The text is short enough for the terminal to hold it until the guess has ended.
TEST_F(GuessFolderTest, DecodeToATerminalShowsControlBytesEscaped) {
  // What follows sets up a pseudo-terminal, gives its named side to the guess as standard output,
  // and reads from the other side what a user would have been shown. The guess has to see a real
  // terminal there, since the same -d into a file writes the bytes unescaped.
  if (TargetIsWindows()) {
    GTEST_SKIP() << "no pseudo-terminal for a Windows build";
  }
  // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process, where
  // its signals and hang-ups would reach the tests. The named side can be opened only after
  // grantpt and unlockpt have both succeeded.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  // Copied into a string at once, because ptsname returns a pointer to storage that a later call
  // overwrites.
  const std::string name = ptsname(terminal);
  // Raw, so that the terminal hands on LF as it is; held open, so that what the guess
  // wrote stays to be read after it has gone.
  const int side = open(name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(side, &mode), 0);
  // Without this the terminal's output processing would add a CR before each LF, and the text read
  // back would differ from what the guess wrote.
  cfmakeraw(&mode);
  ASSERT_EQ(tcsetattr(side, TCSANOW, &mode), 0);

  // The last part gathers what must be escaped beyond plain control bytes: ff c3, which is not
  // valid UTF-8; DEL; c2 85, a C1 control; and e2 80 ae and e2 81 a9, two bidirectional controls.
  // The backslash is there because it is expected doubled, so that a reader can tell an escape
  // from text that merely looks like one. The ü, ß and ж at the start are valid letters and stay
  // as they are.
  const std::string text = "Grüße, ж " + kProse + kEscapes +
                           "\xff\xc3 and \\ \x7f\xc2\x85, \xe2\x80\xae"
                           "txt.exe, \xe2\x81\xa9.\n";
  Make("secret.txt", Shifted(text, 9));
  const GuessOutcome outcome = RunGuess(folder, {"-d", "secret.txt"}, "", name);
  std::string shown;
  char buffer[4096];
  // By now the guess has ended and all it wrote is waiting, so the loop reads until nothing has
  // come for 100 milliseconds. Polling first is needed because a plain read would block once the
  // terminal is empty, as `side` still holds it open.
  pollfd ready{terminal, POLLIN, 0};
  while (poll(&ready, 1, 100) > 0) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    // A failed read returns -1, which as a size_t would be an enormous length for the append
    // below.
    if (got <= 0) {
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  close(side);
  close(terminal);
  EXPECT_EQ(shown, "Grüße, ж " + kProse +
                       "Plain text with \\x1b]0;owned\\x07 and \\x1b[2J in it,\n\tand a tab.\n"
                       "\\xff\\xc3 and \\\\ \\x7f\\xc2\\x85, \\xe2\\x80\\xaetxt.exe, "
                       "\\xe2\\x81\\xa9.\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

// Standard input typed at a terminal: before reading it, one line on standard error
// says how to end it, with the key the terminal ends input with, so that the guess does
// not wait without a word. Not when standard input is not read, nor with --quiet.
struct TypedCase {
  // The cases fill these fields by position, so their order here is the order in the table, and
  // `out` and `err`, both strings, could be swapped without an error from the compiler.
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;
  // A control character is its letter's code less 64, and the hint names the letter: 4 is Ctrl-D,
  // as 4 + 64 is D, and 0x18 is Ctrl-X, as 24 + 64 is X.
  unsigned char endKey;  // the terminal's, as `stty eof` sets it
  std::string out;
  std::string err;
};

// Used by GoogleTest in place of a dump of the struct's bytes, as for GuessCase.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TypedInputTest : public GuessFolderTest, public testing::WithParamInterface<TypedCase> {};

// A line typed at the terminal, which ends it with the LF that Enter gives.
const std::string kTyped = Shifted(kProseLoaded, 3) + "\n";

// Fits the cases whose end key is 4. The case with another key spells out its own line, so that a
// program that printed Ctrl-D whatever the terminal's setting would fail there.
const std::string kHint =
    "quillrot-guess: standard input: reading the terminal; end the text with Ctrl-D at the "
    "start of a line\n";

// The text is typed before the guess starts: it is written into the terminal, end key last, and
// waits there. Nothing has to be timed against the program this way, and since the guess runs to
// its end inside RunChild, no second thread is needed to feed it.
TEST_P(TypedInputTest, SaysHowToEndIt) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "no pseudo-terminal for a Windows build";
  }
  const TypedCase& c = GetParam();
  for (const auto& [name, bytes] : c.files) {
    Make(name, bytes);
  }
  // The same three steps as in the terminal test for --decode; here the terminal is the input, and
  // the output goes to a file.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string name = ptsname(terminal);
  // Held open, so that what is typed waits there for the guess.
  const int side = open(name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(side, &mode), 0);
  // Only echo is turned off, so the typed text is not sent back to the side held by the test,
  // which nobody reads here. The terminal is not made raw: it has to go on gathering input by
  // lines, for in raw mode the end key is a byte like any other and the guess would wait for more.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  mode.c_cc[VEOF] = c.endKey;
  // Has to be in force before the write below, because the terminal looks for its end key as the
  // bytes arrive, not when they are read.
  ASSERT_EQ(tcsetattr(side, TCSANOW, &mode), 0);
  // kTyped ends in LF, so the end key comes at the start of a line, where it means end of input;
  // in the middle of a line it would merely hand over what was typed so far. A shift of 3 suits a
  // terminal in this mode: it turns the space into # and makes no control byte out of the text,
  // whereas one that did could interrupt the program or erase the line.
  const std::string typed = kTyped + std::string(1, static_cast<char>(c.endKey));
  ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

  // RunGuess takes its input as a string, so a run that needs a terminal there builds the command
  // itself and goes through RunChild.
  std::vector<std::string> command = CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.insert(command.end(), c.args.begin(), c.args.end());
  const ChildEnd end =
      RunChild(command, folder, {.in = name, .out = root / "output", .err = root / "errors"});
  // Closed only after the run, as what was typed would be lost with the last open end of the
  // terminal.
  close(side);
  close(terminal);
  EXPECT_EQ(Slurp(root / "output"), c.out);
  EXPECT_EQ(Slurp(root / "errors"), c.err);
  EXPECT_EQ(end.exitStatus, 0);
}

// In the decoded case the output is kTyped shifted back as a whole. Its last byte, the LF from
// Enter, was never shifted, so undoing 3 turns it from 10 into 7, and the expected text ends in
// BEL rather than in a line end. The cases that are quiet or read a named file expect an empty
// standard error, which shows that the hint was held back.
INSTANTIATE_TEST_SUITE_P(
    Terminal, TypedInputTest,
    testing::Values(
        TypedCase{
            "no file named", {"-n1"}, {}, 4, "-3\t100%\t" + kProsePreview + "\tUTF-8\n", kHint},
        TypedCase{"a dash among the files",
                  {"-n1", "a.txt", "-"},
                  {{"a.txt", "Plain words, Q"}},
                  4,
                  "a.txt\t256\t100%\tPlain words, Q\tUTF-8\n"
                  "standard input\t-3\t100%\t" +
                      kProsePreview + "\tUTF-8\n",
                  kHint},
        TypedCase{"decoded", {"-d"}, {}, 4, Shifted(kTyped, -3), kHint},
        TypedCase{"another key",
                  {"-n1"},
                  {},
                  0x18,
                  "-3\t100%\t" + kProsePreview + "\tUTF-8\n",
                  "quillrot-guess: standard input: reading the terminal; end the text "
                  "with Ctrl-X at the start of a line\n"},
        TypedCase{"quiet", {"-qn1"}, {}, 4, "-3\t100%\t" + kProsePreview + "\tUTF-8\n", ""},
        // What is typed stays for another program to read.
        TypedCase{"a file named",
                  {"-n1", "a.txt"},
                  {{"a.txt", "Plain words, Q"}},
                  4,
                  "256\t100%\tPlain words, Q\tUTF-8\n",
                  ""}),
    [](const testing::TestParamInfo<TypedCase>& test) {
      std::string name = test.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// What cannot be read a second time is kept for the decoding: a named pipe as
// standard input is.
TEST_F(GuessFolderTest, DecodeReadsANamedPipeOnce) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "no named pipes in the folder";
  }
  // mkfifo makes the pipe in the working folder, so the guess is given it by name like an ordinary
  // file. Its bytes are gone once read, whereas --decode needs the text twice, to rank the shifts
  // and then to write it.
  const fs::path pipe = folder / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for writing waits until something opens it for reading. In this thread that
  // wait would come before the guess is started and last for ever, so the writer gets a thread of
  // its own.
  std::thread writer([&pipe] { std::ofstream(pipe, std::ios::binary) << Shifted(kProse, 5); });
  const GuessOutcome outcome = RunGuess(folder, {"-d", "pipe"}, "", root / "decoded");
  // Should the guess not have opened it, the writer is let go.
  close(open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
  // Joined before the checks, and before `pipe`, which the thread holds by reference, goes out of
  // scope; a std::thread destroyed while still joinable ends the whole test program.
  writer.join();
  EXPECT_EQ(Slurp(root / "decoded"), kProse);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

// A closed standard stream is an error, not a success with nothing done: the file that
// keeps standard input for the decoding must not take its place.
struct ClosedCase {
  std::string name;
  // POSIX gives a newly opened file the lowest free number. With 0 or 1 closed, the first file the
  // guess opens would land there and pass for standard input or output: it would then read its own
  // empty copy, or write the text into it, and report success.
  int closed;  // the descriptor closed before the guess starts
  std::string err;
};

void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.name; }

class ClosedStreamTest : public GuessFolderTest, public testing::WithParamInterface<ClosedCase> {};

// Standard input is a good file in both cases, so the one thing wrong is the stream closed on
// purpose.
TEST_P(ClosedStreamTest, FailsTheDecoding) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "standard streams are closed the POSIX way";
  }
  Make("secret.txt", Shifted(kProse, 5));
  std::vector<std::string> command = CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.emplace_back("-d");
  // Taken out of the parameter first, so that the function handed to RunChild captures a plain int
  // by value.
  const int closed = GetParam().closed;
  // RunChild first puts the three files on the standard streams, and the function passed last then
  // closes one of them in the new process. close returns 0 only for a descriptor that was open, so
  // the comparison also proves that there was a stream to take away.
  const ChildEnd end =
      RunChild(command, folder,
               {.in = folder / "secret.txt", .out = root / "output", .err = root / "errors"},
               [closed] { return close(closed) == 0; });
  EXPECT_EQ(Slurp(root / "output"), "");
  EXPECT_EQ(Slurp(root / "errors"), GetParam().err);
  EXPECT_EQ(end.exitStatus, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStreamTest,
    testing::Values(ClosedCase{"standard input", STDIN_FILENO,
                               "quillrot-guess: standard input: Bad file descriptor\n"},
                    ClosedCase{"standard output", STDOUT_FILENO,
                               "quillrot-guess: standard output: Bad file descriptor\n"}),
    CaseName<ClosedCase>);

// Standard input is kept in the folder TMPDIR names, or when it is empty, in the
// system's, not in the working folder: that one is taken away under the guess before
// it starts. A folder that cannot hold it is named.
TEST_F(GuessFolderTest, DecodeKeepsStandardInputWhereTmpdirSays) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "Windows keeps it where TMP or TEMP says";
  }
  // The variable is changed in the test process itself, because the programs it starts inherit its
  // environment. getenv points into that environment, and setenv may free or overwrite the string,
  // so the value is copied before the first change.
  const char* const before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  const fs::path missing = root / "missing";
  setenv("TMPDIR", missing.c_str(), 1);
  // First run: TMPDIR names a folder that does not exist, so the copy cannot be made. The error
  // has to name that folder, and the decoded file has to stay empty.
  const GuessOutcome refused = RunGuess(folder, {"-d"}, Shifted(kProse, 5), root / "refused");
  // Second run: set but empty, which is to count as not set. Taken literally, an empty folder name
  // would put the copy in the working folder.
  setenv("TMPDIR", "", 1);
  std::ofstream(root / "shifted", std::ios::binary) << Shifted(kProse, 5);
  // An empty folder that serves as the working folder of the second run and is removed from under
  // it by the function passed to RunChild. No file can be created in a folder that has been
  // removed, so a copy attempted there would fail; the run succeeding shows that it was kept
  // elsewhere. The paths of the input, output and errors start from `root`, so they do not depend
  // on it.
  const fs::path gone = folder / "gone";
  fs::create_directory(gone);
  std::vector<std::string> command = CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.push_back("-d");
  const ChildEnd decoded = RunChild(
      command, gone, {.in = root / "shifted", .out = root / "decoded", .err = root / "errors"},
      [&gone] { return rmdir(gone.c_str()) == 0; });
  // Put back before the checks, as the later tests share this process. When it was not set at all
  // it is removed again, not set to an empty string.
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(Slurp(root / "refused"), "");
  EXPECT_EQ(refused.err, "quillrot-guess: standard input: cannot keep a copy in " +
                             missing.string() + ": No such file or directory\n");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(Slurp(root / "decoded"), kProse);
  EXPECT_EQ(Slurp(root / "errors"), "");
  EXPECT_EQ(decoded.exitStatus, 0);
}

// Standard output that is one of the inputs: --decode would read what it wrote, and
// grow the file until the disk is full; a name of a stream the guess holds open only
// for writing would make it read its own output, or wait on it for ever. Each is
// refused before anything is written to it, and the other files go on.
enum class OwnOutput { kAppendsToA, kPipe };

// Filled in by position. The last field may be left out, and most cases do so, as a refused input
// gives status 1 even when the other files were decoded.
struct OwnOutputCase {
  std::string name;
  std::vector<std::string> args;
  // Where standard output leads: to the end of a.txt, or into a pipe whose reading end the guess
  // holds too.
  OwnOutput output;
  bool inputIsA = false;  // standard input is a.txt
  // Compared as a whole, so a single byte written to the file before the refusal shows.
  std::string aAfter;     // what a.txt holds after the run
  std::string err;
  int status = 1;
};

void PrintTo(const OwnOutputCase& c, std::ostream* out) { *out << c.name; }

class OwnOutputTest : public GuessFolderTest, public testing::WithParamInterface<OwnOutputCase> {};

// Unlike the other tests, this one checks the input file afterwards: the decoded text, if any,
// lands in a.txt or in the pipe, and root/output is just a place to start from.
TEST_P(OwnOutputTest, IsNeverReadBack) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "standard streams are set the POSIX way";
  }
  const OwnOutputCase& c = GetParam();
  // The two files are shifted by different amounts, so that text decoded from one cannot be taken
  // for text from the other's bytes.
  Make("a.txt", Shifted(kProse, 5));
  Make("b.txt", Shifted(kProse, 9));
  std::vector<std::string> command = CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.insert(command.end(), c.args.begin(), c.args.end());
  // Copied out of the case so that the function run in the new process captures one small value
  // instead of a reference to the parameter.
  const OwnOutput output = c.output;
  const ChildEnd end =
      RunChild(command, folder,
               {.in = c.inputIsA ? folder / "a.txt" : fs::path("/dev/null"),
                .out = root / "output",
                .err = root / "errors"},
               [output] {
                 int file = -1;
                 if (output == OwnOutput::kAppendsToA) {
                   // O_APPEND without O_TRUNC leaves the contents in place and sends each write to
                   // the end, as `>>` does in a shell. The name is relative, so it is looked up in
                   // the working folder of the new process.
                   file = open("a.txt", O_WRONLY | O_APPEND);
                 } else {
                   // The reading end stays open in the guess, as a reader's would.
                   int ends[2] = {-1, -1};
                   if (pipe(ends) != 0) {
                     return false;
                   }
                   file = ends[1];
                 }
                 // Standard output is already open when this runs, so `file` has another number,
                 // and dup2 replaces the stream with it. The spare descriptor is then closed,
                 // which leaves the guess with standard output as its one writing end. A failure
                 // at any of the steps makes the function return false.
                 return file >= 0 && dup2(file, STDOUT_FILENO) == STDOUT_FILENO && close(file) == 0;
               });
  EXPECT_EQ(Slurp(folder / "a.txt"), c.aAfter);
  EXPECT_EQ(Slurp(root / "errors"), c.err);
  EXPECT_EQ(end.exitStatus, c.status);
}

// Where b.txt is decoded on both sides of a.txt, the result is a.txt's own bytes followed by
// kProse twice: the refusal in between neither stops the run nor leaves a trace in the file. In
// the two pipe cases a.txt is not involved and must be found as it was made. For /proc/self/fd/2
// the stream named as input is the very file the error line is then written to.
INSTANTIATE_TEST_SUITE_P(
    Streams, OwnOutputTest,
    testing::Values(OwnOutputCase{"decoding a file to its own end",
                                  {"-d", "a.txt"},
                                  OwnOutput::kAppendsToA,
                                  false,
                                  Shifted(kProse, 5),
                                  "quillrot-guess: a.txt: input file is output file\n"},
                    OwnOutputCase{"decoding standard input to its own end",
                                  {"-d"},
                                  OwnOutput::kAppendsToA,
                                  true,
                                  Shifted(kProse, 5),
                                  "quillrot-guess: standard input: input file is output file\n"},
                    OwnOutputCase{"decoding the other files all the same",
                                  {"-d", "b.txt", "a.txt", "b.txt"},
                                  OwnOutput::kAppendsToA,
                                  false,
                                  Shifted(kProse, 5) + kProse + kProse,
                                  "quillrot-guess: a.txt: input file is output file\n"},
                    // Listed, not decoded: the candidates are written once the file is read.
                    OwnOutputCase{"candidates of a file to its own end",
                                  {"--top", "1", "a.txt"},
                                  OwnOutput::kAppendsToA,
                                  false,
                                  Shifted(kProse, 5) + "-5\t100%\t" + kProsePreview + "\tUTF-8\n",
                                  "",
                                  0},
                    OwnOutputCase{"standard output piped, as its input",
                                  {"/dev/stdout"},
                                  OwnOutput::kPipe,
                                  false,
                                  Shifted(kProse, 5),
                                  "quillrot-guess: /dev/stdout: Bad file descriptor\n"},
                    OwnOutputCase{"standard error, as its input",
                                  {"-d", "/proc/self/fd/2"},
                                  OwnOutput::kPipe,
                                  false,
                                  Shifted(kProse, 5),
                                  "quillrot-guess: /proc/self/fd/2: Bad file descriptor\n"}),
    [](const testing::TestParamInfo<OwnOutputCase>& test) {
      std::string name = test.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// The file that keeps standard input for --decode has no name once it is made, so that
// nothing is left of it after the run; a file-size limit that it meets, as `ulimit -f`
// sets, is a failed write said as a full folder is, and so is one that the decoded
// text meets, never a run ended by SIGXFSZ without a word.
struct SpoolCase {
  // Filled in by position. `input` is written to a.txt, which is standard input in all the cases
  // and in one of them is also named as an argument.
  std::string name;
  std::vector<std::string> args;
  std::string input;
  // In bytes. Without a value no limit is set, and the case checks an ordinary run.
  std::optional<rlim_t> fileSize;
  std::optional<std::string> out;  // when it can be told
  std::string err;                 // "TMPDIR" stands for the folder TMPDIR names
  int status;
};

void PrintTo(const SpoolCase& c, std::ostream* out) { *out << c.name; }

class SpoolTest : public GuessFolderTest, public testing::WithParamInterface<SpoolCase> {};

// 85 * 2000 = 170,000 bytes, well past the limit of 64 << 10 = 65,536 that two cases set, so both
// the copy and the decoded text meet it partway.
const std::string kLongSecret = Repeat(Shifted(kProse, 5), 2000);

// a.txt is made before the limit exists and by the test process, so the limit does not touch the
// input. It does hold for each file the guess writes: the copy, the output and the errors, of
// which the last is far too short to meet it.
TEST_P(SpoolTest, LeavesNothingBehind) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "Windows keeps it where TMP or TEMP says, and has no file-size limit";
  }
  const SpoolCase& c = GetParam();
  Make("a.txt", c.input);
  // A folder of its own that holds nothing else, so that finding it empty at the end means the
  // copy is gone.
  const fs::path spool = root / "spool";
  fs::create_directory(spool);
  const char* const before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  setenv("TMPDIR", spool.c_str(), 1);
  std::vector<std::string> command = CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.insert(command.end(), c.args.begin(), c.args.end());
  // The function run in the new process captures this copy rather than the case it came from.
  const std::optional<rlim_t> fileSize = c.fileSize;
  const ChildEnd end = RunChild(
      command, folder, {.in = folder / "a.txt", .out = root / "output", .err = root / "errors"},
      [fileSize] {
        if (!fileSize) {
          return true;
        }
        // The signal at its default, as a user's shell leaves it.
        const rlimit cap{*fileSize, *fileSize};
        // By default SIGXFSZ kills the process that writes past the limit, and an inherited
        // setting to ignore it would hide a guess that does nothing about the signal. Set to its
        // default here, only a program that deals with it by itself gets to see the failed write
        // and can report it. The limit is set as soft and hard alike.
        return setrlimit(RLIMIT_FSIZE, &cap) == 0 && signal(SIGXFSZ, SIG_DFL) != SIG_ERR;
      });
  // Restored as soon as the run is over, for the tests after this one in the same process.
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::string err = c.err;
  // The folder's name is random and not known when the table is written, so the six letters of
  // "TMPDIR" in the expected line are swapped for it here. A line without them is compared as it
  // stands.
  if (const std::size_t at = err.find("TMPDIR"); at != std::string::npos) {
    err.replace(at, 6, spool.string());
  }
  // How much of the decoded text got out before the limit depends on the size of the program's
  // writes, so that case leaves the output unchecked.
  if (c.out) {
    EXPECT_EQ(Slurp(root / "output"), *c.out);
  }
  EXPECT_EQ(Slurp(root / "errors"), err);
  EXPECT_EQ(end.exitStatus, c.status);
  // Tells a run that ended by itself from one killed by a signal, which is the failure this test
  // is after.
  EXPECT_EQ(end.signal, 0);
  EXPECT_TRUE(fs::is_empty(spool));
}

// The two long cases meet the limit in different places. From standard input, the copy fails
// before anything is decoded, so the output must be empty and the error names the folder. With
// a.txt given by name the file can be read twice and needs no copy, so it is the output that grows
// too large and is named.
INSTANTIATE_TEST_SUITE_P(
    Decode, SpoolTest,
    testing::Values(
        SpoolCase{
            "standard input decoded", {"-d"}, Shifted(kProse, 5), std::nullopt, kProse, "", 0},
        SpoolCase{"standard input beyond the file-size limit",
                  {"-d"},
                  kLongSecret,
                  64 << 10,
                  "",
                  "quillrot-guess: standard input: cannot keep a copy in TMPDIR: File too large\n",
                  1},
        SpoolCase{"decoded text beyond the file-size limit",
                  {"-d", "a.txt"},
                  kLongSecret,
                  64 << 10,
                  std::nullopt,
                  "quillrot-guess: standard output: File too large\n",
                  1}),
    [](const testing::TestParamInfo<SpoolCase>& test) {
      std::string name = test.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// Another user's link in a folder anyone may write and that is sticky is not followed,
// as Linux does not under fs.protected_symlinks, here turned off: it could lead to a
// private file of the user's own. The cases that turn the protections off run alone.
using InputWithoutLinkProtectionTest = GuessFolderTest;

TEST_F(InputWithoutLinkProtectionTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  // Comparing the command with the bare binary makes sure that no emulator or wrapper stands
  // between: the user ids set below have to apply to the guess itself. Root is needed to give
  // files away and to change to another user.
  if (CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY) !=
          std::vector<std::string>{QUILLROT_GUESS_BINARY} ||
      geteuid() != 0) {
    GTEST_SKIP() << "needs the native build, run by root so that it can become other users";
  }
  // Plain numbers serve for both users, as chown and setpriv take ids directly, so no accounts
  // with these ids have to exist.
  constexpr unsigned kUser = 2001;
  constexpr unsigned kOther = 65534;
  // With the kernel's own protection on, opening the link would fail with the same error whatever
  // the guess did, and the test would prove nothing. The object is given a name so that it lives
  // until the end of the test; an unnamed one would be destroyed at the end of this line.
  const LinkProtectionsOff protectionsOff;
  // The other user needs to search this folder. `root` above it stays closed to that user, which
  // does no harm: the program is started inside `folder` and is given a relative name, so `root`
  // is not looked through on the way.
  fs::permissions(folder, fs::perms(0755));
  Make("private/", "");
  Make("private/secret.txt", kProse);
  // The secret belongs to the user the guess will run as, and that user may read it. The refusal
  // expected below can therefore come only from the check on the link, not from the permissions of
  // the file.
  ASSERT_EQ(chmod((folder / "private/secret.txt").c_str(), 0600), 0);
  ASSERT_EQ(chown((folder / "private/secret.txt").c_str(), kUser, kUser), 0);
  ASSERT_EQ(chown((folder / "private").c_str(), kUser, kUser), 0);
  Make("sticky/", "");
  // The sticky bit together with write permission for all, as /tmp has. It is set by chmod after
  // the folder is made, because the mode given at creation would be cut down by the umask.
  ASSERT_EQ(chmod((folder / "sticky").c_str(), 01777), 0);
  // A relative target is looked up from the folder that holds the link, so this leads from sticky/
  // up and into private/.
  fs::create_symlink("../private/secret.txt", folder / "sticky/shared.txt");
  // lchown changes the owner of the link itself. chown would follow it and give secret.txt away
  // instead, leaving the link with root.
  ASSERT_EQ(lchown((folder / "sticky/shared.txt").c_str(), kOther, kOther), 0);

  const ChildEnd end =
      RunChild({"setpriv", "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
                "--clear-groups", QUILLROT_GUESS_BINARY, "-d", "sticky/shared.txt"},
               folder, {.in = "/dev/null", .out = root / "output", .err = root / "errors"});
  EXPECT_EQ(Slurp(root / "output"), "");
  EXPECT_EQ(Slurp(root / "errors"), "quillrot-guess: sticky/shared.txt: Permission denied\n");
  EXPECT_EQ(end.exitStatus, 1);
}

// Without a crib, an input without end is read only so far: the candidates of a stream
// of NULs come out, and the guess ends.
TEST_F(GuessFolderTest, EndlessInputEnds) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "no /dev/zero";
  }
  // The input is opened by name rather than passed as a string, for it has no end. Were the guess
  // to read until the end of input, this run would not return.
  std::vector<std::string> command = CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.insert(command.end(), {"--top", "1"});
  const ChildEnd end = RunChild(
      command, folder, {.in = "/dev/zero", .out = root / "output", .err = root / "errors"});
  // The same line as for a thousand NULs: 32 turns NUL into a space, and the preview is cut at 60
  // of them.
  EXPECT_EQ(Slurp(root / "output"), "32\t0%\t" + std::string(60, ' ') + "\tUTF-8\n");
  EXPECT_EQ(Slurp(root / "errors"), "");
  EXPECT_EQ(end.exitStatus, 0);
}

// A read that fails after the first is said by its own error, whether it reads a text,
// the section of a file quillrot wrote, or standard input kept for --decode: strace
// makes the read of the input numbered `failing` fail with EIO.
struct FailedReadCase {
  std::string name;
  std::vector<std::string> args;
  // When set, the file read is quillrot's own output, so the failing read falls within the text of
  // a section rather than in that of a plain file.
  bool fromQuillrot;  // the input is a section quillrot wrote of the long text
  // Counted from 1, over the reads of a.txt alone. The reads of libraries and other files at the
  // start of the program do not count, as strace is told to look at this one path.
  int failing;
  std::string err;
};

void PrintTo(const FailedReadCase& c, std::ostream* out) { *out << c.name; }

class FailedReadTest : public GuessFolderTest,
                       public testing::WithParamInterface<FailedReadCase> {};

TEST_P(FailedReadTest, SaysThatReadsError) {
  // A wrapper or emulator would be traced in place of the guess, and its reads are not those
  // meant. Whether strace is there is asked of the shell, so a machine without it skips the cases
  // instead of failing them.
  if (CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY) !=
          std::vector<std::string>{QUILLROT_GUESS_BINARY} ||
      std::system("command -v strace >/dev/null") != 0) {
    GTEST_SKIP() << "needs the native build, and strace to make its reads fail";
  }
  const FailedReadCase& c = GetParam();
  // Long enough to take several reads of a block.
  Make("long.txt", Repeat(Shifted(kProse, 5), 4000));
  // Long enough here means 85 * 4000 = 340,000 bytes. Both branches leave the input under the same
  // name, a.txt, so the arguments and the path given to strace fit either kind.
  if (c.fromQuillrot) {
    ASSERT_EQ(RunQuillrot(folder, "long.txt\n3\na.txt\n").exitStatus, 0);
  } else {
    fs::copy_file(folder / "long.txt", folder / "a.txt");
  }
  // -f follows the processes the guess may start, -o sends the trace itself to /dev/null so that
  // the errors file holds only what the guess says, and -P limits the tracing to one file. The
  // path is made canonical because an open descriptor is known to the system by its path with
  // links resolved, and the temporary folder may be reached through one.
  std::vector<std::string> command = {
      "strace", "-f",
      "-o",     "/dev/null",
      "-e",     "trace=read",
      "-P",     fs::canonical(folder / "a.txt").string(),
      "-e",     "inject=read:error=EIO:when=" + std::to_string(c.failing)};
  if (QUILLROT_SANITIZE) {
    // LeakSanitizer cannot work under a tracer.
    command.insert(command.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0"});
  }
  command.push_back(QUILLROT_GUESS_BINARY);
  command.insert(command.end(), c.args.begin(), c.args.end());
  // Standard input is a.txt in all the cases, but only those that name no file read it.
  const ChildEnd end = RunChild(
      command, folder, {.in = folder / "a.txt", .out = root / "output", .err = root / "errors"});
  // Even where two reads went well before the failure, no candidates may be printed from the part
  // of the text that was read.
  EXPECT_EQ(Slurp(root / "output"), "");
  EXPECT_EQ(Slurp(root / "errors"), c.err);
  EXPECT_EQ(end.exitStatus, 1);
}

// Failing the first read and failing a later one are separate cases, as a program may check the
// one and take the other for the end of the file, ranking a shortened text as if it were whole.
INSTANTIATE_TEST_SUITE_P(
    MidFile, FailedReadTest,
    testing::Values(
        FailedReadCase{
            "the first", {"a.txt"}, false, 1, "quillrot-guess: a.txt: Input/output error\n"},
        FailedReadCase{
            "within a text", {"a.txt"}, false, 3, "quillrot-guess: a.txt: Input/output error\n"},
        FailedReadCase{"within a text with a crib",
                       {"-c", "fixed", "a.txt"},
                       false,
                       3,
                       "quillrot-guess: a.txt: Input/output error\n"},
        FailedReadCase{
            "within a section", {"a.txt"}, true, 3, "quillrot-guess: a.txt: Input/output error\n"},
        FailedReadCase{"within standard input",
                       {},
                       false,
                       3,
                       "quillrot-guess: standard input: Input/output error\n"},
        FailedReadCase{"within standard input kept for decoding",
                       {"-d"},
                       false,
                       2,
                       "quillrot-guess: standard input: Input/output error\n"}),
    CaseName<FailedReadCase>);

// So is a section of quillrot's that cannot begin a sweep, as a header followed by an
// input without end.
TEST_F(GuessFolderTest, EndlessSectionEnds) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "no /dev/zero";
  }
  // The header of a single section with shift 3; a sweep would begin with the section of shift
  // -128. The guess can tell from it that no second header is to come, and so need not read on in
  // search of one.
  Make("header", "QUILLROT (Tessarine) SHIFT:\n\n\n\nShift: 3\n---------------------\n");
  // The "sh" at the end becomes $0 of the script, and what is appended below becomes "$@", so the
  // guess and its arguments reach the pipeline without being quoted again. The status of a
  // pipeline is that of its last command, here the guess; how cat ends once nobody reads from it
  // makes no difference.
  std::vector<std::string> command = {"sh", "-c", "cat header /dev/zero | \"$@\"", "sh"};
  const std::vector<std::string> guess =
      CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  command.insert(command.end(), guess.begin(), guess.end());
  command.insert(command.end(), {"--top", "1"});
  const ChildEnd end = RunChild(
      command, folder, {.in = "/dev/null", .out = root / "output", .err = root / "errors"});
  // The candidates are those of the NULs after the header: 32 turns each into a space. The shift
  // of 3 that the header names appears in the note on standard error alone, and does not change
  // the first field.
  EXPECT_EQ(Slurp(root / "output"), "32\t0%\t" + std::string(60, ' ') + "\tUTF-8\n");
  EXPECT_EQ(Slurp(root / "errors"), OneSection("standard input", 3));
  EXPECT_EQ(end.exitStatus, 0);
}

// A failure to write to standard output is not a success, whatever was being written.
struct FullCase {
  // An empty list of arguments is a case of its own: the guess then ranks standard input, which
  // the test fills with kProse.
  std::string name;
  std::vector<std::string> args;
};

void PrintTo(const FullCase& c, std::ostream* out) { *out << c.name; }

class FullOutputTest : public GuessFolderTest, public testing::WithParamInterface<FullCase> {};

// Writing to /dev/full fails with "No space left on device" whatever the size. Short outputs such
// as the version are the hard cases, as a buffered write of a few bytes seems to succeed and fails
// only when the buffer is flushed at the end.
TEST_P(FullOutputTest, IsAnError) {
  if (TargetIsWindows()) {
    GTEST_SKIP() << "no /dev/full";
  }
  Make("a.txt", Shifted(kProse, 5));
  // kProse is given as standard input to every case; those that name files without a dash, and the
  // help and version, leave it unread.
  const GuessOutcome outcome = RunGuess(folder, GetParam().args, kProse, "/dev/full");
  // The whole of standard error is compared, so a message repeated for each of several files would
  // fail here.
  EXPECT_EQ(outcome.err, "quillrot-guess: standard output: No space left on device\n");
  EXPECT_EQ(outcome.exitStatus, 1);
}

// The cases differ in what is being written when the device refuses it: a list, decoded bytes, or
// text printed before any input is read. Each of these has to end in the same message and status.
INSTANTIATE_TEST_SUITE_P(
    Writes, FullOutputTest,
    testing::Values(FullCase{"candidates", {}}, FullCase{"decoded text", {"--decode"}},
                    // Said once: the files after the failed write are not read.
                    FullCase{"candidates of several files", {"a.txt", "-", "a.txt"}},
                    FullCase{"decoded text of several files", {"-d", "a.txt", "a.txt"}},
                    FullCase{"help", {"--help"}}, FullCase{"version", {"-V"}}),
    CaseName<FullCase>);

// Memory that runs out is said, with the file being read, not a crash. The guess's
// counts of byte pairs alone take half a mebibyte, more than it is given here.
TEST_F(GuessFolderTest, SaysWhenMemoryRunsOut) {
  const std::vector<std::string> command =
      CommandLine("QUILLROT_GUESS_COMMAND", QUILLROT_GUESS_BINARY);
  // With another command the limit would fall on the wrapper or emulator, which would fail first
  // and with words of its own.
  if (command != std::vector<std::string>{QUILLROT_GUESS_BINARY} || QUILLROT_SANITIZE) {
    GTEST_SKIP() << "the limit is on the process started, and the sanitizers need more";
  }
  Make("a.txt", kProse);
  const ChildEnd end =
      RunChild({QUILLROT_GUESS_BINARY, "a.txt"}, folder,
               {.in = folder / "a.txt", .out = root / "output", .err = root / "errors"}, [] {
                 // 512 << 10 is 524,288 bytes. The counts are kept for 256 * 256 = 65,536 pairs,
                 // so at eight bytes a pair they fill that exactly, and the program's own data
                 // takes part of it already. The limit survives the start of the guess, since a
                 // process keeps its limits when it becomes another program.
                 const rlimit cap{std::uint64_t{512} << 10, std::uint64_t{512} << 10};
                 return setrlimit(RLIMIT_DATA, &cap) == 0;
               });
  // The memory runs out before a line is ready, so standard output stays empty, and the message
  // has to get out with what little is left.
  EXPECT_EQ(Slurp(root / "output"), "");
  EXPECT_EQ(Slurp(root / "errors"), "quillrot-guess: a.txt: not enough memory\n");
  EXPECT_EQ(end.exitStatus, 1);
}

}  // namespace
