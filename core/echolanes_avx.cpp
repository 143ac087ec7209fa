// SPDX-License-Identifier: MIT
// The echo's groups of four lanes, compiled for AVX (see echokernel.h); only
// reached when the processor has it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "echokernel.h"

namespace vox {

namespace {

struct L4 {
  using D = __m256d;
  static constexpr int32_t W = 4;
  static D load(const int16_t* p) {
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static D zero() { return _mm256_setzero_pd(); }
  static D set1(double x) { return _mm256_set1_pd(x); }
  static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D add(D a, D b) { return _mm256_add_pd(a, b); }
  static constexpr bool fused = false;
  static D fmadd(D a, D b, D c) { return add(mul(a, b), c); }
  static D trunc(D a) { return _mm256_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  static __m128i low16(D a) { return _mm_srai_epi32(_mm_slli_epi32(_mm256_cvttpd_epi32(a), 16), 16); }
  static D wrap(D a) { return _mm256_cvtepi32_pd(low16(a)); }
  // Every stored value is already a 16-bit one: the pack saturates nothing.
  static void store(int16_t* p, D a) {
    const __m128i v = _mm256_cvttpd_epi32(a);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(v, v));
  }
};

}  // namespace

int32_t echokernel::run4(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap,
                           int32_t unroll) {
  return run<L4>(r, from, to, nbuf, tailzero, wrap, unroll);
}

}  // namespace vox
#endif
