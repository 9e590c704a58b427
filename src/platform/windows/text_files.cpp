// Windows: text files end their lines with CR LF and end at a Ctrl-Z byte, and names
// reach the system in UTF-16.
#include "platform/text_files.h"

#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <fstream>

bool TextFilesEndAtCtrlZ() { return true; }

bool TextFilesWriteCrLf() { return true; }

void ReadStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

void WriteStandardOutputAsBytes() { _setmode(_fileno(stdout), _O_BINARY); }

Stream OpenForReading(const std::string& name) {
  const std::filesystem::path path(std::u8string(name.begin(), name.end()));
  return Stream(_wfopen(path.c_str(), L"rb"));
}

// Opened by its name as the C++ library opens it, as the tool always has here.
std::unique_ptr<std::istream> OpenStreamForReading(const std::string& name) {
  auto stream = std::make_unique<std::ifstream>(name, std::ios::binary);
  if (!stream->is_open()) {
    return nullptr;
  }
  return stream;
}
