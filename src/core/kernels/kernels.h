// The inner loops that take the line ends out of a run of text, and the choice of the
// one to run. Every kernel keeps exactly the same bytes; they differ in speed and in the
// processors that can run them.
//
// A kernel is handed a run of text in which every CR can be decided: an LF is a line
// end, and so is a CR whose next byte in the run is an LF; a CR that ends the run is
// kept. Everything else is kept, in order. Which bytes are line ends is decided on the
// bytes as they come in, before any shift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class KernelName {
  kPortable,  // plain C++, for every processor
  kSsse3,     // 16 bytes at a time, on x86 processors with SSSE3
  kAvx2,      // 32 bytes at a time, on x86 processors with AVX2
  kVbmi2,     // 64 bytes at a time, on x86 processors with AVX-512 VBMI2
};

// Every kernel, the fastest first, with the name that tests, fuzzers and benchmarks
// call it by.
struct NamedKernel {
  KernelName kernel;
  std::string_view name;
};
inline constexpr std::array<NamedKernel, 4> kKernelNames{{
    {KernelName::kVbmi2, "vbmi2"},
    {KernelName::kAvx2, "avx2"},
    {KernelName::kSsse3, "ssse3"},
    {KernelName::kPortable, "portable"},
}};

// The bytes past the kept ones that a kernel may write: `out` needs room for
// text.size() + kKernelSlack bytes, and what lands past the kept bytes is not text.
inline constexpr std::size_t kKernelSlack = 32;

// What a kernel kept of a run of text: the number of bytes, and the LFs it met there.
struct Kept {
  std::size_t bytes;
  std::int64_t lineEnds;
};

// The calls one kernel answers. Each goes over a run of text once and says what it kept.
struct Kernel {
  // Writes the kept bytes of `text` to `out`, each raised by `shift` modulo 256.
  Kept (*removeLineEnds)(std::string_view text, std::uint8_t shift, char* out);
  // Says what removeLineEnds would keep of `text`, writing nothing.
  Kept (*countLineEnds)(std::string_view text);
};

// The portable kernel's removal: searches for each LF and copies the line before it.
// The fastest way for long lines on every processor, so the remover calls it for those
// whichever kernel it runs.
Kept CopyLines(std::string_view text, std::uint8_t shift, char* out);

// The portable kernel's count, which is also the tail of every other kernel's.
Kept CountLines(std::string_view text);

// The portable kernel, which every processor runs.
extern const Kernel kPortableKernel;

// The kernel `name` names, or nullptr when this processor cannot run it. Lives in the
// file of the processor family the tool is built for.
const Kernel* FindKernel(KernelName name);

// The kernel to run: the fastest this processor runs, unless UseKernel chose another.
const Kernel& ChosenKernel();

// Makes ChosenKernel give the kernel `name` names from now on. Returns false, and
// changes nothing, when this processor cannot run it. The tool never calls this; tests,
// fuzzers and benchmarks call it to hold each kernel to the same cases.
bool UseKernel(KernelName name);
