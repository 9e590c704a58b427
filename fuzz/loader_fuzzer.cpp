// Loads arbitrary bytes with every line-end kernel this processor runs, whole and fed a
// block at a time under a shift, and counts them a block at a time, and checks the text
// and the counts against the rules; then runs the kernel alone under the shift and
// checks it against the rules' text, shifted, and its count against its removal. The
// first byte chooses the rules and how far off the size hint is; the second, the size
// of the blocks, so that CRs and LFs fall on block edges as well as on the kernels'
// chunk edges, and the shift.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/kernels/kernels.h"
#include "output_model.h"
#include "quillrot/input_file.h"
#include "streamed_text.h"
#include "text_model.h"

namespace {

void AbortUnless(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// The kernel is handed exactly the room it is promised, so that the sanitizers see a
// write past it.
void CheckKernel(const Kernel& kernel, std::string_view bytes, std::uint8_t shift) {
  const auto out = std::make_unique_for_overwrite<char[]>(bytes.size() + kKernelSlack);
  const Kept kept = kernel.removeLineEnds(bytes, shift, out.get());
  const ModelText expected = LoadByTheRules(bytes, /*endsAtCtrlZ=*/false);
  AbortUnless(std::string_view(out.get(), kept.bytes) == ShiftBytes(expected.content, shift) &&
              kept.lineEnds == expected.lines - 1);
  const Kept counted = kernel.countLineEnds(bytes);
  AbortUnless(counted.bytes == kept.bytes && counted.lineEnds == kept.lineEnds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const TextRules rules{.endsAtCtrlZ = (data[0] & 1) != 0, .writesCrLf = false};
  const std::size_t blockSize = 1 + data[1];
  const std::uint8_t shift = data[1];
  // The bytes after the header end where the fuzzer's own allocation ends, so that a
  // kernel reading past them is seen.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  // A file may grow or shrink between being measured and being read.
  const auto hint = static_cast<std::int64_t>(bytes.size()) + (data[0] >> 1) - 64;
  const ModelText expected = LoadByTheRules(bytes, rules.endsAtCtrlZ);

  for (const NamedKernel& named : kKernelNames) {
    if (!UseKernel(named.kernel)) {
      continue;
    }
    std::istringstream in{std::string(bytes)};
    const LoadedText text = LoadText(in, hint, rules);
    AbortUnless(text.status == LoadedText::Status::kLoaded &&
                text.content.view() == expected.content && text.lines == expected.lines);

    const ModelText streamed = StreamedText(bytes, blockSize, rules, shift);
    AbortUnless(streamed.content == ShiftBytes(expected.content, shift) &&
                streamed.lines == expected.lines);
    const CountedText counted = CountedByBlocks(bytes, blockSize, rules);
    AbortUnless(counted.chars == expected.content.size() && counted.lines == expected.lines);

    CheckKernel(ChosenKernel(), bytes, shift);
  }
  return 0;
}
