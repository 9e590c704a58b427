// Processors without a kernel of their own run the portable one.
#include "core/kernels/kernels.h"

const Kernel* FindKernel(KernelName name) {
  return name == KernelName::kPortable ? &kPortableKernel : nullptr;
}
