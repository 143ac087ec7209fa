// SPDX-License-Identifier: MIT
// What the processor offers beyond the baseline that the libraries are built
// for (SSE2 on x86), read once when the library is loaded: before any host
// call, so that no call waits on a guard of a first use, and the libraries
// need no C++ runtime for one. Not for the files compiled for a wider
// instruction set: an inline function emitted there could stand in for the
// baseline one.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VOX_HAVE_LANES 1
#else
#define VOX_HAVE_LANES 0
#endif

namespace vox {

#if VOX_HAVE_LANES
struct CpuFeatures {
  bool sse41;   // roundsd: a truncation that stays in double
  bool avx;
  bool avx2;
  bool avx512;  // AVX-512F with VL
};
extern const CpuFeatures cpu_features;

inline bool has_round() { return cpu_features.sse41; }
inline bool has_avx() { return cpu_features.avx; }
inline bool has_avx2() { return cpu_features.avx2; }
inline bool has_avx512() { return cpu_features.avx512; }
#endif

}  // namespace vox
