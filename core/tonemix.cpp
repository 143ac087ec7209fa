// SPDX-License-Identifier: MIT
#include "tonemix.h"

#include <cmath>
#include <cstring>

#include "arith.h"
#include "cpu.h"

#if VOX_HAVE_LANES
#include <immintrin.h>
#endif
#if VOX_WASM_LANES
#include <wasm_simd128.h>
#endif

namespace vox {

namespace {

// One sample: the same steps as the lanes below, in scalar double.
inline int16_t mixone(const ToneRun& r, int32_t j) {
  const double q = std::trunc(static_cast<double>(r.dv[j]) * static_cast<double>(r.off + j) / r.span);
  const double tone = static_cast<double>(r.v0[j]) + q;
  const double mix = tone * 10.0 * r.amp + static_cast<double>(r.bgw[j]);
  return low16(mixtrunc(mix / r.divisor));
}

// The background alone. The quotient in double truncates exactly as a 64-bit
// integer division of the same numerator would. The numerator n and the
// divisor d are integers with |n| <= 2^31 and d != 0, so |n / d| <= 2^31 and
// the rounded quotient is off by at most 2^31 x 2^-53 / |d| = 2^-22 / |d|. A
// quotient that is not an integer lies at least 1 / |d| from every integer,
// so its rounding neither reaches nor crosses one, and truncation gives the
// same integer; an integer quotient is exact. Every quotient converts to a
// 32-bit lane: it is 2^31 only for n = -2^31 and d = -1, and d = -1 means
// srweight = -11, whose products with 16-bit samples stay far from 2^31.
// (A 64-bit integer division per sample cost as much as a whole note
// sample.)
inline int16_t weightedone(int32_t s, int32_t srweight, double divisor) {
  return low16(static_cast<int32_t>(static_cast<double>(mul32(s, srweight)) / divisor));
}

void mixscalar(const ToneRun& r, int32_t from) {
  for (int32_t j = from; j < r.n; ++j) r.out[j] = mixone(r, j);
}

#if VOX_HAVE_LANES
// The low 16 bits of each 32-bit lane, as 16-bit lanes: sign-extending the
// low half first keeps the saturating pack from changing anything.
inline __m128i low16lanes(__m128i v) { return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16), v); }

// Two samples per step. Each conversion to a 32-bit lane is in range: the
// quotient stays below 2^26 and |divisor| >= 2 keeps the mix below 2^31.
void mix2(const ToneRun& r) {
  const __m128d amp = _mm_set1_pd(r.amp);
  const __m128d div = _mm_set1_pd(r.divisor);
  const __m128d span = _mm_set1_pd(r.span);
  const __m128d ten = _mm_set1_pd(10.0);
  const __m128d step = _mm_set1_pd(2.0);
  __m128d off = _mm_set_pd(static_cast<double>(r.off) + 1.0, static_cast<double>(r.off));
  int32_t j = 0;
  for (; j + 2 <= r.n; j += 2) {
    const auto load = [&](const int32_t* p) {
      return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + j)));
    };
    const __m128d q = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(load(r.dv), off), span)));
    const __m128d tone = _mm_add_pd(load(r.v0), q);
    const __m128d mix = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(tone, ten), amp), load(r.bgw));
    const int32_t pair = _mm_cvtsi128_si32(low16lanes(_mm_cvttpd_epi32(_mm_div_pd(mix, div))));
    std::memcpy(r.out + j, &pair, sizeof pair);
    off = _mm_add_pd(off, step);
  }
  mixscalar(r, j);
}

// Four samples per step, the same arithmetic in wider registers.
__attribute__((target("avx"), always_inline)) inline __m256d load4(const int32_t* p) {
  return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx"))) void mix4(const ToneRun& r) {
  const __m256d amp = _mm256_set1_pd(r.amp);
  const __m256d div = _mm256_set1_pd(r.divisor);
  const __m256d span = _mm256_set1_pd(r.span);
  const __m256d ten = _mm256_set1_pd(10.0);
  const __m256d step = _mm256_set1_pd(4.0);
  const double o = r.off;
  __m256d off = _mm256_set_pd(o + 3.0, o + 2.0, o + 1.0, o);
  int32_t j = 0;
  for (; j + 4 <= r.n; j += 4) {
    const __m256d q = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(load4(r.dv + j), off), span)));
    const __m256d tone = _mm256_add_pd(load4(r.v0 + j), q);
    const __m256d mix = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(tone, ten), amp), load4(r.bgw + j));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.out + j),
                     low16lanes(_mm256_cvttpd_epi32(_mm256_div_pd(mix, div))));
    off = _mm256_add_pd(off, step);
  }
  // The compiler leaves the upper halves dirty when a function is only
  // given the instructions by its target attribute: cleared here, the
  // scalar code after it runs at full speed.
  _mm256_zeroupper();
  mixscalar(r, j);
}

// The background alone, four samples per step; the 32-bit lane keeps the
// product's low 32 bits as mul32 does.
__attribute__((target("avx"))) int32_t weighted4(const int16_t* src, int16_t* out, int32_t n, int32_t srweight,
                                                 double divisor) {
  const __m128i w = _mm_set1_epi32(srweight);
  const __m256d div = _mm256_set1_pd(divisor);
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128i s = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j)));
    const __m256d q = _mm256_div_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(s, w)), div);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), low16lanes(_mm256_cvttpd_epi32(q)));
  }
  _mm256_zeroupper();
  return j;
}
#endif

#if VOX_WASM_LANES
// Two samples per step in WebAssembly's lanes: mixone's operations in its
// order, each an IEEE double operation rounded to nearest (none fused), and
// f64x2.trunc is std::trunc. The conversion of the quotient to a 32-bit
// lane saturates, which nothing reaches with |divisor| >= 2 (above); the
// low 16 bits are taken by shifting left and back, so that the saturating
// narrowing changes nothing.
void mixwasm(const ToneRun& r) {
  const v128_t amp = wasm_f64x2_splat(r.amp);
  const v128_t div = wasm_f64x2_splat(r.divisor);
  const v128_t span = wasm_f64x2_splat(r.span);
  const v128_t ten = wasm_f64x2_splat(10.0);
  const v128_t step = wasm_f64x2_splat(2.0);
  v128_t off = wasm_f64x2_make(static_cast<double>(r.off), static_cast<double>(r.off) + 1.0);
  int32_t j = 0;
  for (; j + 2 <= r.n; j += 2) {
    const auto load = [j](const int32_t* p) { return wasm_f64x2_convert_low_i32x4(wasm_v128_load64_zero(p + j)); };
    const v128_t q = wasm_f64x2_trunc(wasm_f64x2_div(wasm_f64x2_mul(load(r.dv), off), span));
    const v128_t tone = wasm_f64x2_add(load(r.v0), q);
    const v128_t mix = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_mul(tone, ten), amp), load(r.bgw));
    const v128_t v = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_div(mix, div));
    const v128_t low = wasm_i32x4_shr(wasm_i32x4_shl(v, 16), 16);
    wasm_v128_store32_lane(r.out + j, wasm_i16x8_narrow_i32x4(low, low), 0);
    off = wasm_f64x2_add(off, step);
  }
  mixscalar(r, j);
}
#endif

}  // namespace

void tonemix(const ToneRun& r) {
#if VOX_HAVE_LANES
  if (std::fabs(r.divisor) >= 2.0 && lanes_allowed != Lanes::one && has_pairs()) {
    if (lanes_allowed >= Lanes::four && has_avx())
      mix4(r);
    else
      mix2(r);
    return;
  }
#elif VOX_WASM_LANES
  if (std::fabs(r.divisor) >= 2.0 && lanes_allowed != Lanes::one) {
    mixwasm(r);
    return;
  }
#endif
  mixscalar(r, 0);
}

void weighted(const int16_t* src, int16_t* out, int32_t n, int32_t srweight, double divisor) {
  int32_t j = 0;
#if VOX_HAVE_LANES
  if (lanes_allowed >= Lanes::four && has_avx()) j = weighted4(src, out, n, srweight, divisor);
#endif
  // Compiled into pairs of lanes where the compiler can: the same steps.
  for (; j < n; ++j) out[j] = weightedone(src[j], srweight, divisor);
}

}  // namespace vox
