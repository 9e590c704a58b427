// How quillrot-guess reads its command line: each spelling of an option, where its
// value comes from, and what is a file.
#include "guess/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One command line and what must come of it. An empty problem means that it can be followed;
// otherwise the expected message decides and the expected options are not looked at.
struct OptionsCase {
  const char* name;
  // The words are views that own nothing, so a case has to be built from text that outlives it, as
  // string literals do.
  std::vector<std::string_view> words;
  Options read{};         // when the command line can be followed
  std::string problem{};  // when not
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class OptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, ReadsTheCommandLine) {
  const OptionsCase& c = GetParam();
  std::string problem;
  const std::optional<Options> read = ParseOptions(c.words, problem);
  // Compared ahead of the branch, so a command line that can be followed must also leave the
  // message empty.
  EXPECT_EQ(problem, c.problem);
  if (!c.problem.empty()) {
    EXPECT_FALSE(read.has_value());
    return;
  }
  // Has to be an ASSERT: it leaves the test before the lines below dereference an empty optional.
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->action, c.read.action);
  EXPECT_EQ(read->top, c.read.top);
  EXPECT_EQ(read->crib, c.read.crib);
  EXPECT_EQ(read->decode, c.read.decode);
  EXPECT_EQ(read->quiet, c.read.quiet);
  EXPECT_EQ(read->files, c.read.files);
}

using Action = Options::Action;
// The files expected when the command line names none, and equally when it names a lone dash.
const std::vector<std::string> kStandardInput = {"-"};

// Members a case leaves out keep their defaults, so each case also checks that nothing else was
// set. In a bundle, the first letter that takes a value takes the rest of the word: "-qdn1" sets
// quiet and decode, then top to 1, while "-cdn1" gives the crib "dn1" and "-nd" fails on the value
// "d". A long name may be shortened, and its value starts after the first equals sign, so
// "--cri=a=b" gives "a=b". When an option is repeated the later one counts: top 256, then 1,
// leaves 1. Help and version end the reading, so the bad words after them go unreported.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsTest,
    testing::Values(
        OptionsCase{"nothing", {}, {.files = kStandardInput}},
        OptionsCase{"files in order", {"b", "-", "a"}, {.files = {"b", "-", "a"}}},
        OptionsCase{"an empty word is a file", {""}, {.files = {""}}},
        OptionsCase{"options among the files",
                    {"a", "-n", "5", "b", "--crib=x", "c"},
                    {.top = 5, .crib = "x", .files = {"a", "b", "c"}}},
        OptionsCase{
            "two dashes end the options", {"--", "-d", "--", "-"}, {.files = {"-d", "--", "-"}}},
        OptionsCase{"a dash alone among the options",
                    {"-d", "-", "-n2"},
                    {.top = 2, .decode = true, .files = kStandardInput}},
        OptionsCase{"an empty crib", {"--crib="}, {.crib = "", .files = kStandardInput}},
        OptionsCase{
            "an empty crib as the next word", {"-c", ""}, {.crib = "", .files = kStandardInput}},
        OptionsCase{
            "a crib with an equals sign", {"--cri=a=b"}, {.crib = "a=b", .files = kStandardInput}},
        OptionsCase{"a value that starts with a dash",
                    {"-c", "-n"},
                    {.crib = "-n", .files = kStandardInput}},
        OptionsCase{"flags before a value in a bundle",
                    {"-dc", "xy"},
                    {.crib = "xy", .decode = true, .files = kStandardInput}},
        OptionsCase{"quiet", {"-q"}, {.quiet = true, .files = kStandardInput}},
        OptionsCase{"quiet spelt out, then shortened",
                    {"--quiet", "a", "--q"},
                    {.quiet = true, .files = {"a"}}},
        OptionsCase{"quiet in a bundle",
                    {"-qdn1"},
                    {.top = 1, .decode = true, .quiet = true, .files = kStandardInput}},
        OptionsCase{"quiet takes no value", {"--quiet=yes"}, {}, "unknown option '--quiet=yes'"},
        OptionsCase{"the rest of a bundle is the value",
                    {"-cdn1"},
                    {.crib = "dn1", .files = kStandardInput}},
        OptionsCase{
            "the top's bounds", {"-n", "256", "--top", "1"}, {.top = 1, .files = kStandardInput}},
        OptionsCase{"help stops the reading", {"-h", "--bogus"}, {.action = Action::kHelp}},
        OptionsCase{"version stops the reading",
                    {"a", "--vers", "-n0"},
                    {.action = Action::kVersion, .files = {"a"}}},
        OptionsCase{
            "the top spelt out beyond its name", {"--topp=1"}, {}, "unknown option '--topp=1'"},
        OptionsCase{"a value for help", {"--h=1"}, {}, "unknown option '--h=1'"},
        OptionsCase{"a flag that takes no value, bundled with a letter",
                    {"-nd"},
                    {},
                    "--top takes a whole number from 1 to 256, not 'd'"},
        OptionsCase{"a top with a sign",
                    {"--top=+1"},
                    {},
                    "--top takes a whole number from 1 to 256, not '+1'"},
        OptionsCase{"a top with a space",
                    {"--top", " 1"},
                    {},
                    "--top takes a whole number from 1 to 256, not ' 1'"},
        OptionsCase{
            "a short option's value missing at the end", {"-dn"}, {}, "option '-n' needs a value"},
        OptionsCase{"a long option's value missing at the end",
                    {"--c"},
                    {},
                    "option '--crib' needs a value"},
        OptionsCase{"a letter beyond ASCII", {"-ä"}, {}, "unknown option '-\\xc3'"},
        OptionsCase{"standard input twice",
                    {"-", "--", "-"},
                    {},
                    "standard input can be read only once, not again as '-'"}),
    [](const testing::TestParamInfo<OptionsCase>& test) {
      // GoogleTest takes only letters, digits and underscores in these names and needs each to be
      // unique, so "files in order" becomes "files_in_order". Two cases whose names differ only in
      // punctuation would clash.
      std::string name = test.param.name;
      for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      }
      return name;
    });

// A word in a message never hands the terminal a control byte, and a long one is cut.
TEST(QuotedTest, EscapesAndCuts) {
  // The escape byte is written out as four visible characters, and the printable rest stays as it
  // is.
  EXPECT_EQ(Quoted("a\x1b[2J"), "'a\\x1b[2J'");
  // Sixty bytes are the most that is shown whole; one more, and the first sixty are followed by
  // three dots.
  EXPECT_EQ(Quoted(std::string(60, 'x')), "'" + std::string(60, 'x') + "'");
  EXPECT_EQ(Quoted(std::string(61, 'x')), "'" + std::string(60, 'x') + "...'");
  // The limit counts the word's own bytes, not the characters written: 59 and one control byte
  // make 60, so nothing is cut although 63 characters stand between the quotes.
  EXPECT_EQ(Quoted(std::string(59, 'x') + "\x01"), "'" + std::string(59, 'x') + "\\x01'");
}

}  // namespace
