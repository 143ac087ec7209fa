// SPDX-License-Identifier: MIT
// What the processor offers beyond the baseline that the libraries are built
// for (SSE2 on x86), read once when the library is loaded: before any host
// call, so that no call waits on a guard of a first use, and the libraries
// need no C++ runtime for one. Not for the files compiled for a wider
// instruction set: an inline function emitted there could stand in for the
// baseline one.
//
// The environment variable VOX_CPU, read at the same time, narrows what the
// libraries take to one instruction set's paths, so that each path can be
// run on one machine and compared with the others (the output is the same
// on every path): avx512, avx2, avx, sse4.1, sse2 (the baseline's pairs of
// lanes) or none (one sample at a time). It never widens what the processor
// has; any other value changes nothing.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VOX_HAVE_LANES 1
#else
#define VOX_HAVE_LANES 0
#endif

// WebAssembly cannot ask the processor at run time: its lanes (128 bits,
// two doubles) are chosen when the module is built with -msimd128, and every
// engine that runs it has them.
#if defined(__wasm_simd128__)
#define VOX_WASM_LANES 1
#else
#define VOX_WASM_LANES 0
#endif

namespace vox {

#if VOX_HAVE_LANES
struct CpuFeatures {
  bool pairs;   // SSE2's pairs of lanes, in the baseline
  bool sse41;   // roundsd: a truncation that stays in double
  bool avx;
  bool avx2;
  bool avx512;  // AVX-512F with VL
};
extern const CpuFeatures cpu_features;

// f without what lies beyond the instruction set that cap names (VOX_CPU's
// values above); f itself for a null or unknown cap.
CpuFeatures narrowed(CpuFeatures f, const char* cap);

inline bool has_pairs() { return cpu_features.pairs; }
inline bool has_round() { return cpu_features.sse41; }
inline bool has_avx() { return cpu_features.avx; }
inline bool has_avx2() { return cpu_features.avx2; }
inline bool has_avx512() { return cpu_features.avx512; }
#endif

// False only where VOX_CPU asks for one sample at a time everywhere: the
// echo then takes its plainest path too.
inline bool lanes_wanted() {
#if VOX_HAVE_LANES
  return has_pairs();
#else
  return true;
#endif
}

}  // namespace vox
