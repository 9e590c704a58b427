#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

std::vector<std::string> CommandLine(const char* variable, const std::string& builtIn) {
  const char* command = std::getenv(variable);
  if (command == nullptr || *command == '\0') {
    return {builtIn};
  }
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

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string FromCrLf(const std::string& console) {
  std::string lines;
  for (std::size_t i = 0; i < console.size(); ++i) {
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
