// The unit tests' main. `--kernel=portable`, `ssse3`, `avx2` or `vbmi2` runs the whole
// suite with that line-end kernel, so that every kernel is held to the same cases; on a
// processor that cannot run it every test is skipped.
#include <gtest/gtest.h>

#include <string_view>

#include "core/kernels/kernels.h"

namespace {

class KernelEnvironment : public testing::Environment {
 public:
  explicit KernelEnvironment(std::string_view name) : name_(name) {}

  void SetUp() override {
    for (const NamedKernel& named : kKernelNames) {
      if (name_ == named.name) {
        if (!UseKernel(named.kernel)) {
          GTEST_SKIP() << "this processor cannot run the " << name_ << " kernel";
        }
        return;
      }
    }
    FAIL() << "no line-end kernel is called " << name_;
  }

 private:
  std::string_view name_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  constexpr std::string_view kOption = "--kernel=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(kOption)) {
      testing::AddGlobalTestEnvironment(new KernelEnvironment(argument.substr(kOption.size())));
    }
  }
  return RUN_ALL_TESTS();
}
