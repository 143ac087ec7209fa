// What the processor offers beyond the baseline that the libraries are built
// for (SSE2 on x86), asked once at run time. Not for the files compiled for
// a wider instruction set: an inline function emitted there could stand in
// for the baseline one.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VOX_HAVE_LANES 1
#else
#define VOX_HAVE_LANES 0
#endif

namespace vox {

#if VOX_HAVE_LANES
inline bool has_avx() {
  static const bool yes = __builtin_cpu_supports("avx");
  return yes;
}

inline bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

inline bool has_avx512() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  return yes;
}
#endif

}  // namespace vox
