// The kernels for x86 processors, and which of them this processor runs. Each kernel
// is compiled for the instructions it needs alone, so that one build runs everywhere
// and takes the vector instructions where the processor has them.
//
// Both work the same way. A chunk of 16 or 32 bytes is compared with LF and CR, and
// with LF once more one byte further on, so that a CR whose next byte is an LF shows in
// the same place as the LF; that gives a bit for each byte to drop. A chunk without a
// line end is stored whole. Otherwise each 8-byte group of the chunk is packed: a byte
// shuffle, taken from a table by the group's 8 bits, moves its kept bytes to the front,
// all 8 are stored, and the output moves on by the number kept. The last bytes, fewer
// than a chunk and its one byte further on, go to the portable kernel.
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "line_end_kernels.h"

namespace {

// For each of the 256 masks of the bytes to keep in an 8-byte group (bit i for byte i):
// the shuffle that moves those bytes to the front, and how many they are.
struct Packing {
  std::array<std::array<std::uint8_t, 8>, 256> order;
  std::array<std::uint8_t, 256> count;
};

constexpr Packing MakePacking() {
  Packing packing{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    std::uint8_t kept = 0;
    for (std::uint8_t byte = 0; byte < 8; ++byte) {
      if ((keep >> byte & 1) != 0) {
        packing.order[keep][kept++] = byte;
      }
    }
    packing.count[keep] = kept;
  }
  return packing;
}

constexpr Packing kPacking = MakePacking();

// Writes the bytes of the 8 at `group` that `keep` marks to `out`, in order, and
// returns the end of what it kept. All 8 bytes are stored; those past the kept ones are
// overwritten next.
__attribute__((target("ssse3"))) char* PackGroup(const char* group, unsigned keep, char* out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(group));
  const __m128i order =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPacking.order[keep].data()));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
  return out + kPacking.count[keep];
}

__attribute__((target("ssse3"))) Removed RemoveWithSsse3(std::string_view text, char* out) {
  constexpr std::size_t kChunk = 16;
  const char* const in = text.data();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  char* kept = out;
  std::int64_t ends = 0;
  std::size_t at = 0;
  for (; at + kChunk < text.size(); at += kChunk) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 1));
    const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    const auto crsBeforeLf = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf))));
    const unsigned keep = ~(lfs | crsBeforeLf) & 0xffffu;
    if (keep == 0xffffu) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(kept), bytes);
      kept += kChunk;
      continue;
    }
    ends += kPacking.count[lfs & 0xffu] + kPacking.count[lfs >> 8];
    kept = PackGroup(in + at, keep & 0xffu, kept);
    kept = PackGroup(in + at + 8, keep >> 8, kept);
  }
  const Removed rest = CopyLines(text.substr(at), kept);
  return {static_cast<std::size_t>(kept - out) + rest.kept, ends + rest.lineEnds};
}

__attribute__((target("avx2,popcnt"))) Removed RemoveWithAvx2(std::string_view text, char* out) {
  constexpr std::size_t kChunk = 32;
  const char* const in = text.data();
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  char* kept = out;
  std::int64_t ends = 0;
  std::size_t at = 0;
  for (; at + kChunk < text.size(); at += kChunk) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 1));
    const auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lf)));
    const auto crsBeforeLf = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(next, lf))));
    const std::uint32_t keep = ~(lfs | crsBeforeLf);
    if (keep == 0xffffffffu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept), bytes);
      kept += kChunk;
      continue;
    }
    ends += _mm_popcnt_u32(lfs);
    for (std::size_t group = 0; group < kChunk / 8; ++group) {
      kept = PackGroup(in + at + 8 * group, keep >> (8 * group) & 0xffu, kept);
    }
  }
  const Removed rest = CopyLines(text.substr(at), kept);
  return {static_cast<std::size_t>(kept - out) + rest.kept, ends + rest.lineEnds};
}

}  // namespace

KernelFunction FindKernel(LineEndKernel kernel) {
  __builtin_cpu_init();
  switch (kernel) {
    case LineEndKernel::kPortable:
      return CopyLines;
    case LineEndKernel::kSsse3:
      return __builtin_cpu_supports("ssse3") ? RemoveWithSsse3 : nullptr;
    case LineEndKernel::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? RemoveWithAvx2
                                                                                : nullptr;
  }
  return nullptr;
}
