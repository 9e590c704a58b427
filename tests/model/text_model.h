// The loading rules written out one byte at a time, to check the loader against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ModelText {
  std::string content;
  std::int64_t lines = 1;
};

// An LF ends a line and is dropped, with a CR right before it; with `endsAtCtrlZ` the
// text ends at the first 0x1A byte; every other byte is kept.
inline ModelText LoadByTheRules(std::string_view bytes, bool endsAtCtrlZ) {
  ModelText text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (endsAtCtrlZ && bytes[i] == '\x1a') {
      break;
    }
    if (bytes[i] != '\n') {
      text.content += bytes[i];
      continue;
    }
    ++text.lines;
    if (i > 0 && bytes[i - 1] == '\r') {
      text.content.pop_back();
    }
  }
  return text;
}
