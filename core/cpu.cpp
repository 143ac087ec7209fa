// SPDX-License-Identifier: MIT
#include "cpu.h"

#if VOX_HAVE_LANES
#include <cpuid.h>

#include <cstdlib>
#include <cstring>
#endif

namespace vox {

#if VOX_HAVE_LANES
namespace {

// Which register states the system saves on a switch (XCR0): a processor's
// AVX or AVX-512 is of no use where the system does not save its registers.
constexpr unsigned kYmmState = 0x06;  // SSE and AVX
constexpr unsigned kZmmState = 0xE6;  // and the opmasks and the upper ZMM registers

unsigned savedstate() {
  unsigned lo = 0;
  unsigned hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

bool all(unsigned word, unsigned bits) { return (word & bits) == bits; }

// Three questions to the processor (its highest leaf, leaves 1 and 7): in a
// virtual machine each one exits to the host, some microseconds, which the
// compiler's runtime detection (about ten questions, every feature it
// knows) would spend in every library at each load.
CpuFeatures detect() {
  const auto top = static_cast<unsigned>(__get_cpuid_max(0, nullptr));  // int in some compilers
  if (top < 1) return {};
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(1, a, b, c, d);
  const unsigned state = (c & bit_OSXSAVE) != 0 ? savedstate() : 0;
  const bool avx = (c & bit_AVX) != 0 && all(state, kYmmState);
  const bool sse41 = (c & bit_SSE4_1) != 0;
  unsigned leaf7 = 0;
  if (top >= 7) __cpuid_count(7, 0, a, leaf7, c, d);
  return {.pairs = true,
          .sse41 = sse41,
          .avx = avx,
          .avx2 = avx && (leaf7 & bit_AVX2) != 0,
          .avx512 = avx && all(state, kZmmState) && all(leaf7, bit_AVX512F | bit_AVX512VL)};
}

}  // namespace

CpuFeatures narrowed(CpuFeatures f, const char* cap) {
  if (cap == nullptr) return f;
  // From the widest down: each name keeps its own set and the narrower ones.
  static constexpr const char* kNames[] = {"avx512", "avx2", "avx", "sse4.1", "sse2", "none"};
  bool* const sets[] = {&f.avx512, &f.avx2, &f.avx, &f.sse41, &f.pairs};
  for (int level = 0; level < 6; ++level)
    if (std::strcmp(cap, kNames[level]) == 0) {
      for (int k = 0; k < level; ++k) *sets[k] = false;
      return f;
    }
  return f;
}

const CpuFeatures cpu_features = narrowed(detect(), std::getenv("VOX_CPU"));
#endif

}  // namespace vox
