// The kernels behind LineEndRemover. Each is handed a run of text in which every CR can
// be decided, and promises the same: it writes the bytes of `text` that are not part of
// a line end to `out`, in order, and returns how many it wrote and how many LFs it met.
// An LF is a line end, and so is a CR whose next byte in `text` is an LF; a CR that
// ends `text` is kept. `out` needs room for text.size() + kKernelSlack bytes: a kernel
// may write past the bytes it keeps, and what it writes there is not text.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/line_ends.h"

inline constexpr std::size_t kKernelSlack = 32;

// Searches for each LF and copies the line before it: the fastest way for long lines
// on every processor, and the portable kernel for all lines.
Removed CopyLines(std::string_view text, char* out);

// The kernel that `kernel` names, or nullptr when this processor cannot run it. Lives
// in the file of the processor family the tool is built for.
KernelFunction FindKernel(LineEndKernel kernel);
