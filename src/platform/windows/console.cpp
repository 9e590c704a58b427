// Windows: standard output is a console when the console accepts its handle; a file
// name is that console when the system opens it as one, as it does CON and CONOUT$.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include "platform/console.h"

#include <windows.h>

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool StandardOutputIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::size_t StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) {
    return 0;
  }
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::optional<std::string> KeysEndingTerminalInput() {
  if (!IsConsole(GetStdHandle(STD_INPUT_HANDLE))) {
    return std::nullopt;
  }
  return "Ctrl-Z and Enter";
}

bool IsTerminalOfStandardOutput(const std::filesystem::path& name) {
  // A process has one console at most, so any console it opens is that of standard
  // output, when standard output is a console at all.
  const HANDLE opened = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool console = IsConsole(opened);
  CloseHandle(opened);
  return console && StandardOutputIsTerminal();
}

void DrawOnStandardOutput(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD count = 0;
    if (WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) == 0 ||
        count == 0) {
      return;
    }
    bytes.remove_prefix(count);
  }
}
