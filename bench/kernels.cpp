// The line-end kernels alone, in time per input byte, on texts of different
// line lengths: each kernel through LineEndRemover, a 64 KiB block at a time as the
// loader feeds it, the text held in memory. For information: the targets are held by
// the benchmark of whole runs.
#include "core/kernels/kernels.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/line_ends.h"

namespace {

constexpr std::size_t kTextBytes = std::size_t{16} << 20;
constexpr std::size_t kBlock = std::size_t{1} << 16;

// Lines of `shortest` to `longest` letters, each ended by `lineEnd`.
std::string Lines(std::size_t shortest, std::size_t longest, const char* lineEnd) {
  std::mt19937_64 random(shortest * 1000 + longest);
  std::string text;
  while (text.size() < kTextBytes) {
    const std::size_t length = shortest + random() % (longest - shortest + 1);
    for (std::size_t i = 0; i < length && text.size() < kTextBytes; ++i) {
      text += static_cast<char>('a' + random() % 26);
    }
    text += lineEnd;
  }
  text.resize(kTextBytes);
  return text;
}

void RemoveLineEnds(benchmark::State& state, KernelName kernel, const std::string& text) {
  if (!UseKernel(kernel)) {
    state.SkipWithError("this processor cannot run the kernel");
    return;
  }
  const auto out = std::make_unique_for_overwrite<char[]>(LineEndRemover::Room(kBlock));
  while (state.KeepRunning()) {
    LineEndRemover remover({.endsAtCtrlZ = false, .writesCrLf = false});
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
      benchmark::DoNotOptimize(
          remover.Remove(std::string_view(text).substr(at, kBlock), out.get()));
    }
    benchmark::ClobberMemory();
  }
  state.counters["per byte"] = benchmark::Counter(
      static_cast<double>(text.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Shape {
  const char* name;
  std::size_t shortest;
  std::size_t longest;
  const char* lineEnd;
};

const Shape kShapes[] = {
    {"8-byte lines", 8, 8, "\n"},
    {"lengths 1-12", 1, 12, "\n"},
    {"lengths 12-28", 12, 28, "\n"},
    {"lengths 22-38", 22, 38, "\n"},
    {"lengths 60-90", 60, 90, "\n"},
    {"CR LF, 8-byte lines", 8, 8, "\r\n"},
    {"lengths 120-250", 120, 250, "\n"},
    {"lengths 250-1000", 250, 1000, "\n"},
    {"one huge line", kTextBytes, kTextBytes, "\n"},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<std::string>> texts;
  for (const Shape& shape : kShapes) {
    texts.push_back(
        std::make_unique<std::string>(Lines(shape.shortest, shape.longest, shape.lineEnd)));
    for (const auto& [kernel, name] : kKernelNames) {
      benchmark::RegisterBenchmark((std::string(shape.name) + "/" + std::string(name)).c_str(),
                                   RemoveLineEnds, kernel, *texts.back())
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
