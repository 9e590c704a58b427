// Runs the whole dialogue in this process with arbitrary bytes as its answers, in a
// folder of its own that holds one input file, once under each platform's text rules.
// Checks that the run ends, leaves no file but the one asked for, and succeeds exactly
// when the answers ask for an output that can be written, with the bytes they ask for.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "output_model.h"
#include "quillrot/dialogue.h"
#include "text_model.h"

namespace {

namespace fs = std::filesystem;

constexpr char kInputName[] = "in.txt";
const std::string kInputBytes(
    "Dear diary,\r\nab\rc\x1a"
    "d\0e\n\xff",
    21);

constexpr TextRules kPosix{.endsAtCtrlZ = false, .writesCrLf = false};
constexpr TextRules kWindows{.endsAtCtrlZ = true, .writesCrLf = true};

constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// No name and no number is longer: an answer that runs past it, or more blanks than
// this before an answer, ends the run.
constexpr std::size_t kLongestAnswer = std::size_t{1} << 20;

// Reads the answers the way the dialogue is meant to. Each answer is empty when the
// answers end first or when it, or the blanks before it, is too long.
class Answers {
 public:
  explicit Answers(std::string_view input) : rest(input) {}

  // The whole first line, without a CR before its LF.
  std::optional<std::string> Line() {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string line(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.size() > kLongestAnswer) {
      return std::nullopt;
    }
    return line;
  }

  // The first answer that starts with a whole number in range; refused answers are
  // dropped up to their line end.
  std::optional<std::int32_t> Shift() {
    for (;;) {
      if (!SkipWhitespace() || rest.empty()) {
        return std::nullopt;
      }
      std::size_t at = rest[0] == '+' || rest[0] == '-' ? 1 : 0;
      const bool negative = rest[0] == '-';
      const std::size_t digitsAt = at;
      std::int64_t value = 0;
      bool inRange = true;
      for (; at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; ++at) {
        value = std::min<std::int64_t>(value * 10 + (rest[at] - '0'), std::int64_t{1} << 40);
      }
      if (at > kLongestAnswer) {
        return std::nullopt;
      }
      value = negative ? -value : value;
      inRange = value >= std::numeric_limits<std::int32_t>::min() &&
                value <= std::numeric_limits<std::int32_t>::max();
      if (at > digitsAt && inRange) {
        rest.remove_prefix(at);
        return static_cast<std::int32_t>(value);
      }
      const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
      if (lineEnd > kLongestAnswer) {
        return std::nullopt;
      }
      rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
    }
  }

  // The next word, up to whitespace or the end.
  std::optional<std::string> Word() {
    if (!SkipWhitespace() || rest.empty()) {
      return std::nullopt;
    }
    const std::size_t end = std::min(rest.find_first_of(kWhitespace), rest.size());
    if (end > kLongestAnswer) {
      return std::nullopt;
    }
    return std::string(rest.substr(0, end));
  }

 private:
  // False when there are too many blanks to take.
  bool SkipWhitespace() {
    const std::size_t blanks = std::min(rest.find_first_not_of(kWhitespace), rest.size());
    rest.remove_prefix(blanks);
    return blanks <= kLongestAnswer;
  }

  std::string_view rest;
};

// The name of the output the answers ask for and its bytes, when it can be written.
struct Expected {
  std::string name;
  std::string bytes;
};

std::optional<Expected> WhatTheAnswersAskFor(std::string_view input, TextRules rules) {
  Answers answers(input);
  if (answers.Line() != std::optional<std::string>(kInputName)) {
    return std::nullopt;
  }
  const std::optional<std::int32_t> shift = answers.Shift();
  if (!shift) {
    return std::nullopt;
  }
  const std::optional<std::string> name = answers.Word();
  constexpr std::size_t kLongestName = 255;
  if (!name || *name == "." || *name == ".." || name->size() > kLongestName ||
      name->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const std::string output =
      OutputByTheRules(LoadByTheRules(kInputBytes, rules.endsAtCtrlZ).content, *shift);
  return Expected{*name, rules.writesCrLf ? WithCrLf(output) : output};
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Check(bool holds, const char* what) {
  if (!holds) {
    std::cerr << "broken: " << what << "\n";
    std::abort();
  }
}

// Runs the dialogue on `input` in a folder that holds only the input file, and checks
// what it did.
void CheckRun(const std::string& input, TextRules rules) {
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    fs::remove_all(entry.path());
  }
  std::ofstream(kInputName, std::ios::binary) << kInputBytes;
  std::istringstream keyboard(input);
  std::ostringstream console;
  keyboard.tie(&console);

  const int status = RunDialogue(keyboard, console, rules);

  const std::optional<Expected> expected = WhatTheAnswersAskFor(input, rules);
  Check((status == 0) == expected.has_value(),
        "exit status 0 exactly when the output can be written");
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    Check(name == kInputName || (expected && name == expected->name), "no other file is left");
  }
  if (expected) {
    Check(Slurp(expected->name) == expected->bytes, "the output holds what was asked for");
  }
  if (!expected || expected->name != kInputName) {
    Check(Slurp(kInputName) == kInputBytes, "the input is untouched");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = (fs::temp_directory_path() / "quillrot-fuzz-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a folder separator, no name can reach outside the folder.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::replace(input.begin(), input.end(), '/', '_');
  CheckRun(input, kPosix);
  CheckRun(input, kWindows);
  return 0;
}
