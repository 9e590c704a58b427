// Processors without a kernel of their own run the portable one.
#include "core/kernels/kernels.h"

KernelFunction FindKernel(LineEndKernel kernel) {
  return kernel == LineEndKernel::kPortable ? CopyLines : nullptr;
}
