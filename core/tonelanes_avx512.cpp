// SPDX-License-Identifier: MIT
// The tone's groups of eight lanes compiled for AVX-512 (F and VL): eight
// doubles in one register. Only reached when the processor has both.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "tonekernel.h"

namespace vox {

namespace {

// The zero-masked forms with every lane kept: the plain ones start from an
// undefined register, which g++ 12 warns about once inlined.
constexpr __mmask8 kAll = 0xFF;

struct X512 {
  using D = __m512d;
  static D set1(double x) { return _mm512_set1_pd(x); }
  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D madd(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
  static D div(D a, D b) { return _mm512_div_pd(a, b); }
  static D truncd(D v) { return _mm512_maskz_roundscale_pd(kAll, v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  static D widen(__m256i v) { return _mm512_maskz_cvtepi32_pd(kAll, v); }
  static __m256i trunc32(D v) { return _mm512_maskz_cvttpd_epi32(kAll, v); }
  static D fromps(__m256 v) { return _mm512_maskz_cvtps_pd(kAll, v); }
  static __m256 tops(D v) { return _mm512_maskz_cvtpd_ps(kAll, v); }
  static D load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D iota(double x) { return _mm512_add_pd(_mm512_set1_pd(x), _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0)); }
  static D after(D got, double f0) {
    return _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(kAll, _mm512_castpd_si512(got), _mm512_castpd_si512(_mm512_set1_pd(f0)), 7));
  }
  static uint32_t differ(D a, D b, uint32_t lanes) {
    return _mm512_mask_cmp_pd_mask(static_cast<__mmask8>(lanes), a, b, _CMP_NEQ_UQ);
  }
  static __m128i low16(__m256i v) { return _mm256_cvtepi32_epi16(v); }
  static void zeroupper() { _mm256_zeroupper(); }
};

}  // namespace

LanesDone tonekernel::play512(ToneLanes& r, PhaseSums& sums) { return play<X512>(r, sums); }

}  // namespace vox
#endif
