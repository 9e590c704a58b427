// Loads arbitrary bytes with every line-end kernel this processor runs, whole and fed a
// block at a time, and checks the text and the line count against the rules. The first
// byte chooses the rules and how far off the size hint is; the second, the size of the
// blocks, so that CRs and LFs fall on block edges as well as on the kernels' chunk
// edges.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "quillrot/input_file.h"
#include "core/line_ends.h"
#include "streamed_text.h"
#include "text_model.h"

namespace {

void AbortUnless(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const TextRules rules{.endsAtCtrlZ = (data[0] & 1) != 0, .writesCrLf = false};
  const std::size_t blockSize = 1 + data[1];
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  // A file may grow or shrink between being measured and being read.
  const auto hint = static_cast<std::int64_t>(bytes.size()) + (data[0] >> 1) - 64;
  const ModelText expected = LoadByTheRules(bytes, rules.endsAtCtrlZ);

  for (const LineEndKernel kernel :
       {LineEndKernel::kPortable, LineEndKernel::kSsse3, LineEndKernel::kAvx2}) {
    if (!UseLineEndKernel(kernel)) {
      continue;
    }
    std::istringstream in(bytes);
    const LoadedText text = LoadText(in, hint, rules);
    AbortUnless(text.status == LoadedText::Status::kLoaded &&
                text.content.view() == expected.content && text.lines == expected.lines);

    const ModelText streamed = StreamedText(bytes, blockSize, rules);
    AbortUnless(streamed.content == expected.content && streamed.lines == expected.lines);
  }
  return 0;
}
