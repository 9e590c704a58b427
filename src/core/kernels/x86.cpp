// The kernels for x86 processors, and which of them this processor runs. Each kernel
// is compiled for the instructions it needs alone, so that one build runs everywhere
// and takes the vector instructions where the processor has them.
//
// All work the same way. A chunk of 16, 32 or 64 bytes is compared with LF and CR, and
// with LF once more one byte further on, so that a CR whose next byte is an LF shows in
// the same place as the LF; that gives a bit for each byte to drop. Then the chunk's
// kept bytes are moved to the front and stored, and the output moves on by the number
// kept. With SSSE3 and AVX2 that is done for each 8-byte group of the chunk: a byte
// shuffle, taken from a table by the group's 8 bits, moves its kept bytes to the front
// and all 8 are stored. AVX-512 VBMI2 has an instruction that does it for the whole
// chunk at once, a byte compress by the chunk's 64 bits. A shift is added to the chunk
// after the compares, so that the line ends are found among the bytes as they came in.
// The last bytes, fewer than a chunk and its one byte further on, go to the portable
// kernel.
//
// Two choices came from measuring. The groups are packed in pairs, one shuffle for 16
// bytes, which took a fifth off the time of short lines. And every chunk is packed,
// even one without a line end: storing such a chunk whole instead was a branch the
// processor guessed wrong on lines of 12 to 38 bytes, and long lines, where it would
// pay, go to the search and copy anyway. The byte compress writes to a register and the
// whole 64 bytes are stored from there: its form that stores only the kept bytes is
// several times slower on some processors. Every store of a chunk ends before the end
// of the run, since a chunk is taken only when a byte follows it.
#include <cpuid.h>
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "core/kernels/kernels.h"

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

// Writes the bytes of the 16 in `bytes` that `keep` marks (bit i for byte i) to `out`,
// in order, and returns the end of what it kept. One shuffle packs each half's kept
// bytes to the front of that half, and each half is stored whole where the kept bytes
// before it end; what is stored past the kept bytes is overwritten next or is slack.
__attribute__((target("ssse3"))) char* Pack(__m128i bytes, unsigned keep, char* out) {
  const unsigned low = keep & 0xffu;
  const unsigned high = keep >> 8;
  const __m128i lowOrder =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPacking.order[low].data()));
  // The high half's order picks from bytes 8 to 15.
  const __m128i highOrder =
      _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPacking.order[high].data())),
                   _mm_set1_epi8(8));
  const __m128i packed = _mm_shuffle_epi8(bytes, _mm_unpacklo_epi64(lowOrder, highOrder));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  out += kPacking.count[low];
  // The high half is moved down and stored as the low one is: storing it with
  // _mm_storeh_pd writes through a double* that need not be aligned.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
  return out + kPacking.count[high];
}

__attribute__((target("ssse3"))) Kept RemoveWithSsse3(std::string_view text, std::uint8_t shift,
                                                      char* out) {
  constexpr std::size_t kChunk = 16;
  const char* const in = text.data();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i raise = _mm_set1_epi8(static_cast<char>(shift));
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
    ends += kPacking.count[lfs & 0xffu] + kPacking.count[lfs >> 8];
    kept = Pack(_mm_add_epi8(bytes, raise), keep, kept);
  }
  const Kept rest = CopyLines(text.substr(at), shift, kept);
  return {static_cast<std::size_t>(kept - out) + rest.bytes, ends + rest.lineEnds};
}

__attribute__((target("avx2,popcnt"))) Kept RemoveWithAvx2(std::string_view text,
                                                           std::uint8_t shift, char* out) {
  constexpr std::size_t kChunk = 32;
  const char* const in = text.data();
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i raise = _mm256_set1_epi8(static_cast<char>(shift));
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
    ends += _mm_popcnt_u32(lfs);
    const __m256i raised = _mm256_add_epi8(bytes, raise);
    kept = Pack(_mm256_castsi256_si128(raised), keep & 0xffffu, kept);
    kept = Pack(_mm256_extracti128_si256(raised, 1), keep >> 16, kept);
  }
  const Kept rest = CopyLines(text.substr(at), shift, kept);
  return {static_cast<std::size_t>(kept - out) + rest.bytes, ends + rest.lineEnds};
}

// The counts take the same masks as the removals and add up their bits: what is dropped
// is each LF and each CR right before one.
__attribute__((target("ssse3"))) Kept CountWithSsse3(std::string_view text) {
  constexpr std::size_t kChunk = 16;
  const char* const in = text.data();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  std::size_t dropped = 0;
  std::int64_t ends = 0;
  std::size_t at = 0;
  for (; at + kChunk < text.size(); at += kChunk) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 1));
    const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    const auto crsBeforeLf = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf))));
    // The packing's counts are those of the bits set in a group's mask.
    const unsigned lfCount = kPacking.count[lfs & 0xffu] + kPacking.count[lfs >> 8];
    ends += lfCount;
    dropped += lfCount + kPacking.count[crsBeforeLf & 0xffu] + kPacking.count[crsBeforeLf >> 8];
  }
  const Kept rest = CountLines(text.substr(at));
  return {at - dropped + rest.bytes, ends + rest.lineEnds};
}

__attribute__((target("avx2,popcnt"))) Kept CountWithAvx2(std::string_view text) {
  constexpr std::size_t kChunk = 32;
  const char* const in = text.data();
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  std::size_t dropped = 0;
  std::int64_t ends = 0;
  std::size_t at = 0;
  for (; at + kChunk < text.size(); at += kChunk) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 1));
    const auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lf)));
    const auto crsBeforeLf = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(next, lf))));
    const auto lfCount = static_cast<std::size_t>(_mm_popcnt_u32(lfs));
    ends += static_cast<std::int64_t>(lfCount);
    dropped += lfCount + static_cast<std::size_t>(_mm_popcnt_u32(crsBeforeLf));
  }
  const Kept rest = CountLines(text.substr(at));
  return {at - dropped + rest.bytes, ends + rest.lineEnds};
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) Kept RemoveWithVbmi2(
    std::string_view text, std::uint8_t shift, char* out) {
  constexpr std::size_t kChunk = 64;
  const char* const in = text.data();
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i raise = _mm512_set1_epi8(static_cast<char>(shift));
  char* kept = out;
  std::int64_t ends = 0;
  std::size_t at = 0;
  for (; at + kChunk < text.size(); at += kChunk) {
    const __m512i bytes = _mm512_loadu_si512(in + at);
    const __m512i next = _mm512_loadu_si512(in + at + 1);
    const __mmask64 lfs = _mm512_cmpeq_epi8_mask(bytes, lf);
    const __mmask64 crsBeforeLf =
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(next, lf), bytes, cr);
    const __mmask64 keep = ~(lfs | crsBeforeLf);
    ends += __builtin_popcountll(lfs);
    _mm512_storeu_si512(kept, _mm512_maskz_compress_epi8(keep, _mm512_add_epi8(bytes, raise)));
    kept += __builtin_popcountll(keep);
  }
  const Kept rest = CopyLines(text.substr(at), shift, kept);
  return {static_cast<std::size_t>(kept - out) + rest.bytes, ends + rest.lineEnds};
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) Kept CountWithVbmi2(
    std::string_view text) {
  constexpr std::size_t kChunk = 64;
  const char* const in = text.data();
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  std::size_t dropped = 0;
  std::int64_t ends = 0;
  std::size_t at = 0;
  for (; at + kChunk < text.size(); at += kChunk) {
    const __m512i bytes = _mm512_loadu_si512(in + at);
    const __m512i next = _mm512_loadu_si512(in + at + 1);
    const __mmask64 lfs = _mm512_cmpeq_epi8_mask(bytes, lf);
    const __mmask64 crsBeforeLf =
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(next, lf), bytes, cr);
    const auto lfCount = static_cast<std::size_t>(__builtin_popcountll(lfs));
    ends += static_cast<std::int64_t>(lfCount);
    dropped += lfCount + static_cast<std::size_t>(__builtin_popcountll(crsBeforeLf));
  }
  const Kept rest = CountLines(text.substr(at));
  return {at - dropped + rest.bytes, ends + rest.lineEnds};
}

// The instructions the kernels need that this processor runs, and whose registers the
// system saves.
struct Instructions {
  bool ssse3 = false;
  bool popcnt = false;
  bool avx2 = false;
  bool avx512bw = false;
  bool avx512vbmi2 = false;
};

__attribute__((target("xsave"))) std::uint64_t SavedRegisters() { return _xgetbv(0); }

// Asks the processor three questions and no more, the first time a kernel is looked
// for: where a virtual machine answers them, each costs microseconds, against less than
// a millisecond for a whole run on a small file. The compiler's own check, behind
// __builtin_cpu_supports, asks a dozen, in every program that links it, at start.
Instructions AskTheProcessor() {
  constexpr unsigned kSsse3 = 1u << 9;        // leaf 1, ECX
  constexpr unsigned kPopcnt = 1u << 23;      // leaf 1, ECX
  constexpr unsigned kOsSaves = 1u << 27;     // leaf 1, ECX: XGETBV tells what is saved
  constexpr unsigned kAvx = 1u << 28;         // leaf 1, ECX
  constexpr unsigned kAvx2 = 1u << 5;         // leaf 7, EBX
  constexpr unsigned kAvx512f = 1u << 16;     // leaf 7, EBX
  constexpr unsigned kAvx512bw = 1u << 30;    // leaf 7, EBX
  constexpr unsigned kAvx512Vbmi2 = 1u << 6;  // leaf 7, ECX
  // The halves of the 16 vector registers of 256 bits, and the mask registers and the
  // rest of the 32 of 512 bits.
  constexpr std::uint64_t kYmmSaved = 0x6;
  constexpr std::uint64_t kZmmSaved = 0xe6;

  Instructions has;
  const unsigned highestLeaf = __get_cpuid_max(0, nullptr);
  if (highestLeaf < 1) {
    return has;
  }
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  has.ssse3 = (ecx & kSsse3) != 0;
  has.popcnt = (ecx & kPopcnt) != 0;
  const std::uint64_t saved = (ecx & kOsSaves) != 0 && (ecx & kAvx) != 0 ? SavedRegisters() : 0;
  if (highestLeaf < 7) {
    return has;
  }
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  has.avx2 = (saved & kYmmSaved) == kYmmSaved && (ebx & kAvx2) != 0;
  const bool avx512 = (saved & kZmmSaved) == kZmmSaved && (ebx & kAvx512f) != 0;
  has.avx512bw = avx512 && (ebx & kAvx512bw) != 0;
  has.avx512vbmi2 = avx512 && (ecx & kAvx512Vbmi2) != 0;
  return has;
}

constexpr Kernel kSsse3Kernel{RemoveWithSsse3, CountWithSsse3};
constexpr Kernel kAvx2Kernel{RemoveWithAvx2, CountWithAvx2};
constexpr Kernel kVbmi2Kernel{RemoveWithVbmi2, CountWithVbmi2};

}  // namespace

const Kernel* FindKernel(KernelName name) {
  static const Instructions has = AskTheProcessor();
  switch (name) {
    case KernelName::kPortable:
      return &kPortableKernel;
    case KernelName::kSsse3:
      return has.ssse3 ? &kSsse3Kernel : nullptr;
    case KernelName::kAvx2:
      return has.avx2 && has.popcnt ? &kAvx2Kernel : nullptr;
    case KernelName::kVbmi2:
      return has.avx512bw && has.avx512vbmi2 && has.popcnt ? &kVbmi2Kernel : nullptr;
  }
  return nullptr;
}
