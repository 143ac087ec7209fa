// SPDX-License-Identifier: MIT
// The tone's groups of eight lanes compiled for AVX2: eight doubles in two
// registers of four. Only reached when the processor has AVX2.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "tonekernel.h"

namespace vox {

namespace {

// X2 gives play its operations on eight doubles split into two registers: lanes 0 to 3 in lo and
// lanes 4 to 7 in hi.
struct X2 {
  struct D {
    __m256d lo, hi;
  };
  template <class F>
  static D each(D a, D b, F f) {
    return {f(a.lo, b.lo), f(a.hi, b.hi)};
  }
  static D set1(double x) { return {_mm256_set1_pd(x), _mm256_set1_pd(x)}; }
  static D add(D a, D b) { return each(a, b, [](__m256d x, __m256d y) { return _mm256_add_pd(x, y); }); }
  static D sub(D a, D b) { return each(a, b, [](__m256d x, __m256d y) { return _mm256_sub_pd(x, y); }); }
  static D mul(D a, D b) { return each(a, b, [](__m256d x, __m256d y) { return _mm256_mul_pd(x, y); }); }
  // The product is rounded before the add, so this is two roundings and not a fused multiply-add.
  static D madd(D a, D b, D c) { return add(mul(a, b), c); }
  static D div(D a, D b) { return each(a, b, [](__m256d x, __m256d y) { return _mm256_div_pd(x, y); }); }
  static D truncd(D v) {
    return {_mm256_round_pd(v.lo, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
            _mm256_round_pd(v.hi, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)};
  }
  static D widen(__m256i v) {
    // The low 128 bits hold lanes 0 to 3 and go to lo. The high 128 bits hold lanes 4 to 7 and go
    // to hi.
    return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1))};
  }
  // _mm256_set_m128i takes the high half first, so lo's four integers land in the low 128 bits and
  // lane order is kept.
  static __m256i trunc32(D v) { return _mm256_set_m128i(_mm256_cvttpd_epi32(v.hi), _mm256_cvttpd_epi32(v.lo)); }
  static D fromps(__m256 v) {
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))};
  }
  static __m256 tops(D v) { return _mm256_set_m128(_mm256_cvtpd_ps(v.hi), _mm256_cvtpd_ps(v.lo)); }
  static D load(const double* p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
  static void store(double* p, D v) {
    _mm256_storeu_pd(p, v.lo);
    _mm256_storeu_pd(p + 4, v.hi);
  }
  static D iota(double x) {
    const __m256d b = _mm256_set1_pd(x);
    // _mm256_set_pd lists lanes from the highest down, so lane k holds x + k for k from 0 to 7.
    return {_mm256_add_pd(b, _mm256_set_pd(3, 2, 1, 0)), _mm256_add_pd(b, _mm256_set_pd(7, 6, 5, 4))};
  }
  // (f0, got0, got1, got2) and (got3, got4, got5, got6).
  static D after(D got, double f0) {
    // Permuting with (2, 1, 0, 0) gives (got0, got0, got1, got2), and blend mask 1 puts f0 in lane
    // 0. In hi, lane 0 takes got3, lo's top lane.
    const __m256d lo = _mm256_blend_pd(_mm256_permute4x64_pd(got.lo, _MM_SHUFFLE(2, 1, 0, 0)), _mm256_set1_pd(f0), 1);
    const __m256d hi =
        _mm256_blend_pd(_mm256_permute4x64_pd(got.hi, _MM_SHUFFLE(2, 1, 0, 0)),
                        _mm256_permute4x64_pd(got.lo, _MM_SHUFFLE(3, 3, 3, 3)), 1);
    return {lo, hi};
  }
  static uint32_t differ(D a, D b, uint32_t lanes) {
    // NEQ_UQ also holds when either value is NaN. If lane 5 differs, hi's bit 1 is set and becomes
    // bit 5 after the shift.
    const auto lo = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(a.lo, b.lo, _CMP_NEQ_UQ)));
    const auto hi = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(a.hi, b.hi, _CMP_NEQ_UQ)));
    return (lo | hi << 4) & lanes;
  }
  // Each value's low 16 bits, sign-extended first, so that the saturating
  // pack changes nothing.
  static __m128i low16(__m256i v) {
    // For example, 0x00018000 becomes 0xFFFF8000, which is -32768, so the pack keeps exactly
    // 0x8000.
    const __m256i s = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
    return _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  }
  static void zeroupper() { _mm256_zeroupper(); }
};

}  // namespace

// play2 runs the shared play template with X2's eight-lane operations.
LanesDone tonekernel::play2(ToneLanes& r, PhaseSums& sums) { return play<X2>(r, sums); }

}  // namespace vox
#endif
