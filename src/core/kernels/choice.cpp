// Which kernel runs. The choice is made once, when a remover first asks for it, and
// holds for the whole run unless a test makes another.
#include "core/kernels/kernels.h"

namespace {

const Kernel*& Chosen() {
  static const Kernel* chosen = [] {
    for (const NamedKernel& named : kKernelNames) {
      if (const Kernel* kernel = FindKernel(named.kernel)) {
        return kernel;
      }
    }
    return &kPortableKernel;
  }();
  return chosen;
}

}  // namespace

const Kernel& ChosenKernel() { return *Chosen(); }

bool UseKernel(KernelName name) {
  const Kernel* const kernel = FindKernel(name);
  if (kernel == nullptr) {
    return false;
  }
  Chosen() = kernel;
  return true;
}
