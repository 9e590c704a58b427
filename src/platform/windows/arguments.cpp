#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include "platform/arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <utility>

// A program's narrow arguments are in the system's code page, which may lack
// characters the user typed; the wide command line has them all.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv + std::min(argc, 1), argv + argc};
  }
  std::vector<std::string> words;
  for (int i = 1; i < count; ++i) {
    // A lone surrogate, which no UTF-8 can hold, becomes U+FFFD.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(static_cast<std::size_t>(std::max(bytes, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), bytes, nullptr, nullptr);
    word.pop_back();  // the terminating NUL
    words.push_back(std::move(word));
  }
  LocalFree(wide);
  return words;
}
