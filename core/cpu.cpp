#include "cpu.h"

namespace vox {

#if VOX_HAVE_LANES
namespace {

CpuFeatures detect() {
  // The order of the initialisers within a library is not fixed: the
  // detection that the compiler's runtime runs in its own may not have run.
  __builtin_cpu_init();
  return {.sse41 = __builtin_cpu_supports("sse4.1") != 0,
          .avx = __builtin_cpu_supports("avx") != 0,
          .avx2 = __builtin_cpu_supports("avx2") != 0,
          .avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0};
}

}  // namespace

const CpuFeatures cpu_features = detect();
#endif

}  // namespace vox
