// The example runs in the README and the manual pages, run as they stand: each
// command of an example, in a folder of its own, with the programs built here first
// on the PATH, must print what the page shows after it, standard output and error
// together, and end with status 0. So a page cannot show what the programs no longer
// print.
//
// An example is a block of lines, a command after "$ " and the lines it prints after
// it: in the README a block fenced as ```console, in a manual page one between .EX and
// .EE. Every line a command prints ends with a line end: a page shows output without
// one by ending the command with "; echo". A terminal transcript of the dialogue,
// "$ quillrot" alone, is read as a terminal shows it: the answers after its questions are what
// the user typed, which the terminal echoed, and which the run is given on its
// standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;

namespace {

struct Step {
  std::string command;
  std::string printed;  // every line, each with its line end
};

struct Example {
  int line = 0;  // where it starts in its page
  std::vector<Step> steps;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A manual page's line as it reads: the escapes an example may hold, and nothing
// else, since a line that groff would show otherwise than the page's reader expects
// should fail here rather than pass.
std::string Unescaped(const std::string& line, bool& understood) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      plain += line[i];
      continue;
    }
    const std::string_view rest = std::string_view(line).substr(i + 1);
    if (rest.starts_with("e")) {
      plain += '\\';
      i += 1;
    } else if (rest.starts_with("-")) {
      plain += '-';
      i += 1;
    } else if (rest.starts_with("&")) {
      i += 1;
    } else if (rest.starts_with("(aq")) {
      plain += '\'';
      i += 3;
    } else {
      understood = false;
      return plain;
    }
  }
  return plain;
}

// Sorts a block's lines into commands and what they print.
Example Steps(int line, const std::vector<std::string>& lines) {
  Example example{line, {}};
  for (const std::string& text : lines) {
    if (text.starts_with("$ ")) {
      example.steps.push_back({text.substr(2), ""});
    } else if (!example.steps.empty()) {
      example.steps.back().printed += text + "\n";
    } else {
      ADD_FAILURE() << "line " << line << ": an example begins with output, not a command";
    }
  }
  return example;
}

std::vector<Example> ReadmeExamples(const std::string& page) {
  std::vector<Example> examples;
  const std::vector<std::string> lines = Lines(page);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "```console") {
      continue;
    }
    const int start = static_cast<int>(i) + 1;
    std::vector<std::string> block;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) {
      block.push_back(lines[i]);
    }
    examples.push_back(Steps(start, block));
  }
  return examples;
}

std::vector<Example> ManualExamples(const std::string& page) {
  std::vector<Example> examples;
  const std::vector<std::string> lines = Lines(page);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ".EX") {
      continue;
    }
    const int start = static_cast<int>(i) + 1;
    std::vector<std::string> block;
    for (++i; i < lines.size() && lines[i] != ".EE"; ++i) {
      if (lines[i].starts_with(".") || lines[i].starts_with("'")) {
        ADD_FAILURE() << "line " << i + 1 << ": a request inside an example";
        continue;
      }
      bool understood = true;
      block.push_back(Unescaped(lines[i], understood));
      EXPECT_TRUE(understood) << "line " << i + 1
                              << ": an escape this test does not read: " << lines[i];
    }
    examples.push_back(Steps(start, block));
  }
  return examples;
}

// The answers a terminal transcript of the dialogue shows after its questions, and the
// transcript as the dialogue itself prints it, without them.
struct Transcript {
  std::string answers;
  std::string printed;
};

Transcript WithoutTypedAnswers(const std::string& shown) {
  Transcript transcript;
  for (const std::string& line : Lines(shown)) {
    const std::size_t question = line.find(": ");
    if (line.starts_with("Please enter ") && question != std::string::npos &&
        question + 2 < line.size()) {
      transcript.printed += line.substr(0, question + 2);
      transcript.answers += line.substr(question + 2) + "\n";
    } else {
      transcript.printed += line + "\n";
    }
  }
  return transcript;
}

// The folders of the programs built here, before the rest of the PATH.
std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return fs::path(QUILLROT_BINARY).parent_path().string() + ":" +
         fs::path(QUILLROT_GUESS_BINARY).parent_path().string() + ":" +
         (path != nullptr ? path : "/usr/bin:/bin");
}

// Runs the example's commands in `folder`, where the page's examples before it ran.
void RunExample(const std::string& page, const Example& example, const fs::path& folder,
                const fs::path& streams) {
  SCOPED_TRACE(page + ", the example at line " + std::to_string(example.line));
  for (const Step& step : example.steps) {
    SCOPED_TRACE("$ " + step.command);
    std::string expected = step.printed;
    std::string input;
    if (step.command == "quillrot") {
      const Transcript transcript = WithoutTypedAnswers(step.printed);
      expected = transcript.printed;
      input = transcript.answers;
    }
    { std::ofstream(streams / "in", std::ios::binary) << input; }
    const ChildEnd end = RunChild(
        {"/usr/bin/env", "PATH=" + SearchPath(), "/bin/sh", "-c", "exec 2>&1; " + step.command},
        folder, {streams / "in", streams / "out", streams / "err"});
    EXPECT_EQ(Slurp(streams / "out"), expected);
    EXPECT_EQ(end.exitStatus, 0);
  }
}

fs::path MakeFolder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / name).string() + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder in " << fs::temp_directory_path();
    return {};
  }
  return pattern;
}

struct Page {
  const char* name;  // from the source folder
  bool manual;
};

class DocumentedExamplesTest : public testing::TestWithParam<Page> {};

TEST_P(DocumentedExamplesTest, PrintWhatThePageShows) {
  if (std::getenv("QUILLROT_COMMAND") != nullptr ||
      std::getenv("QUILLROT_GUESS_COMMAND") != nullptr) {
    GTEST_SKIP() << "the pages show runs of the programs built for this system";
  }
  const std::string name = GetParam().name;
  const std::string page = Slurp(fs::path(QUILLROT_SOURCE_DIR) / name);
  ASSERT_FALSE(page.empty()) << name;
  const std::vector<Example> examples =
      GetParam().manual ? ManualExamples(page) : ReadmeExamples(page);
  // A page whose examples this test no longer finds would pass unread.
  ASSERT_FALSE(examples.empty()) << name << " shows no example run";
  // A page's examples follow each other, as its reader would run them, in one folder.
  const fs::path folder = MakeFolder("quillrot-example");
  const fs::path streams = MakeFolder("quillrot-example-streams");
  ASSERT_FALSE(folder.empty() || streams.empty());
  for (const Example& example : examples) {
    RunExample(name, example, folder, streams);
  }
  fs::remove_all(folder);
  fs::remove_all(streams);
}

void PrintTo(const Page& page, std::ostream* out) { *out << page.name; }

INSTANTIATE_TEST_SUITE_P(Pages, DocumentedExamplesTest,
                         testing::Values(Page{"README.md", false}, Page{"man/quillrot.1", true},
                                         Page{"man/quillrot-guess.1", true}),
                         [](const testing::TestParamInfo<Page>& page) {
                           std::string name = page.param.name;
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                           }
                           return name;
                         });

}  // namespace
