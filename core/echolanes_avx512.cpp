// SPDX-License-Identifier: MIT
// The echo's groups of eight lanes, compiled for AVX-512 (F and VL; see
// echokernel.h); only reached when the processor has both.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "echokernel.h"

namespace vox {

namespace {

// The zero-masked forms with every lane kept: the plain ones start from an
// undefined register, which g++ 12 warns about once inlined.
constexpr __mmask8 kAll = 0xFF;

struct L8 {
  using D = __m512d;
  static constexpr int32_t W = 8;
  static D load(const int16_t* p) {
    return _mm512_maskz_cvtepi32_pd(kAll, _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
  static D zero() { return _mm512_setzero_pd(); }
  static D set1(double x) { return _mm512_set1_pd(x); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static constexpr bool fused = true;
  static D fmadd(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
  static D trunc(D a) { return _mm512_maskz_roundscale_pd(kAll, a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  static __m256i low16(D a) { return _mm256_srai_epi32(_mm256_slli_epi32(_mm512_maskz_cvttpd_epi32(kAll, a), 16), 16); }
  static D wrap(D a) { return _mm512_maskz_cvtepi32_pd(kAll, low16(a)); }
  static void store(int16_t* p, D a) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvtepi32_epi16(_mm512_maskz_cvttpd_epi32(kAll, a)));
  }
};

}  // namespace

int32_t echokernel::run8(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap,
                           int32_t unroll) {
  return run<L8>(r, from, to, nbuf, tailzero, wrap, unroll);
}

}  // namespace vox
#endif
