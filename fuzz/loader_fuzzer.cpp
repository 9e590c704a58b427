// Loads arbitrary bytes and checks the text and the line count against the rules.
// The first byte chooses the rules and how far off the size hint is.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "input_file.h"
#include "text_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool endsAtCtrlZ = (data[0] & 1) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A file may grow or shrink between being measured and being read.
  const auto hint = static_cast<std::int64_t>(bytes.size()) + (data[0] >> 1) - 64;
  std::istringstream in(bytes);

  const LoadedText text = LoadText(in, hint, {.endsAtCtrlZ = endsAtCtrlZ, .writesCrLf = false});

  const ModelText expected = LoadByTheRules(bytes, endsAtCtrlZ);
  if (text.status != LoadedText::Status::kLoaded || text.content.view() != expected.content ||
      text.lines != expected.lines) {
    std::abort();
  }
  return 0;
}
