// SPDX-License-Identifier: MIT
// The processor features that the libraries read at load, against the
// compiler's own detection on the machine that runs the test, and VOX_CPU's
// narrowing of them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cpu.h"

#if VOX_HAVE_LANES
namespace {

bool operator==(const vox::CpuFeatures& a, const vox::CpuFeatures& b) {
  return a.pairs == b.pairs && a.sse41 == b.sse41 && a.avx == b.avx && a.avx2 == b.avx2 && a.avx512 == b.avx512;
}

}  // namespace

// What the compiler finds, narrowed as the libraries narrow it: ctest also
// runs this test under each VOX_CPU value.
TEST(CpuFeatures, AgreeWithTheCompilersDetection) {
  __builtin_cpu_init();
  const vox::CpuFeatures compiler{
      .pairs = true,
      .sse41 = __builtin_cpu_supports("sse4.1") != 0,
      .avx = __builtin_cpu_supports("avx") != 0,
      .avx2 = __builtin_cpu_supports("avx2") != 0,
      .avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0};
  EXPECT_TRUE(vox::cpu_features == vox::narrowed(compiler, std::getenv("VOX_CPU")));
}

// Each name keeps its own set and the narrower ones; unknown names, and the
// names' other spellings, change nothing; nothing is ever added.
TEST(CpuFeatures, VoxCpuNarrowsToOneInstructionSet) {
  const vox::CpuFeatures all{true, true, true, true, true};
  const vox::CpuFeatures noavx512{true, true, true, true, false};
  struct Case {
    const char* cap;
    vox::CpuFeatures from, want;
  };
  const Case cases[] = {
      {nullptr, all, all},
      {"avx512", all, all},
      {"avx2", all, {true, true, true, true, false}},
      {"avx", all, {true, true, true, false, false}},
      {"sse4.1", all, {true, true, false, false, false}},
      {"sse2", all, {true, false, false, false, false}},
      {"none", all, {false, false, false, false, false}},
      {"", all, all},
      {"AVX2", all, all},
      {"avx2 ", all, all},
      {"sse41", all, all},
      {"avx512", noavx512, noavx512},
      {"avx2", {true, true, false, false, false}, {true, true, false, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(vox::narrowed(c.from, c.cap) == c.want) << (c.cap != nullptr ? c.cap : "(unset)");
}
#else
TEST(CpuFeatures, AgreeWithTheCompilersDetection) { GTEST_SKIP() << "the libraries have no lanes on this processor"; }
#endif
