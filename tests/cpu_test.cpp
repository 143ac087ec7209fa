// SPDX-License-Identifier: MIT
// The processor features that the libraries read at load, against the
// compiler's own detection on the machine that runs the test.
#include <gtest/gtest.h>

#include "cpu.h"

TEST(CpuFeatures, AgreeWithTheCompilersDetection) {
#if VOX_HAVE_LANES
  __builtin_cpu_init();
  EXPECT_EQ(vox::has_round(), __builtin_cpu_supports("sse4.1") != 0);
  EXPECT_EQ(vox::has_avx(), __builtin_cpu_supports("avx") != 0);
  EXPECT_EQ(vox::has_avx2(), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(vox::has_avx512(), __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0);
#else
  GTEST_SKIP() << "the libraries have no lanes on this processor";
#endif
}
