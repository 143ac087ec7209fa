// The tone's groups of eight lanes, compiled for AVX-512 (F and VL; see
// tonelanes.h for why each lane gives the scalar path's value). Only reached
// when the processor has both. Nothing here calls an inline function of the
// baseline's headers: one emitted here could stand in for the baseline's.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "tonelanes.h"

namespace vox {

namespace {

// The zero-masked forms with every lane kept: the plain ones start from an
// undefined register, which g++ 12 warns about once inlined.
constexpr __mmask8 kAll = 0xFF;

__m512d widen(__m256i v) { return _mm512_maskz_cvtepi32_pd(kAll, v); }
__m256i trunc32(__m512d v) { return _mm512_maskz_cvttpd_epi32(kAll, v); }

__m512d truncd(__m512d v) { return _mm512_maskz_roundscale_pd(kAll, v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

// The table indices of eight phases, each trunc(phase) mod size, from
// base, a multiple of size near the phases' integer parts (every lane holds
// it); false when a phase is not below 2^29 in magnitude (or not finite),
// or a lane needs more than one size added or taken off. base starts
// within 2^29 of 0 and stays within 2^29 + size, so ip - base stays within
// 32 bits. base then moves to the last lane's period.
[[gnu::always_inline]] inline bool indices(__m256 ph, __m256i size, __m256i& base, __m256i& ip, __m256i& idx) {
  const __m256 mag = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), ph);
  if (_mm256_cmp_ps_mask(mag, _mm256_set1_ps(536870912.0f), _CMP_LT_OQ) != kAll) return false;
  ip = _mm256_cvttps_epi32(ph);
  __m256i i = _mm256_sub_epi32(ip, base);
  i = _mm256_mask_add_epi32(i, _mm256_cmplt_epi32_mask(i, _mm256_setzero_si256()), i, size);
  i = _mm256_mask_sub_epi32(i, _mm256_cmpge_epi32_mask(i, size), i, size);
  if (_mm256_cmplt_epu32_mask(i, size) != kAll) return false;
  idx = i;
  base = _mm256_permutevar8x32_epi32(_mm256_sub_epi32(ip, idx), _mm256_set1_epi32(7));
  return true;
}

// Both stages' interpolations at eight positions, truncated: each
// position's entry holds both stages' terms, read with one load and then
// turned into lanes of each term.
[[gnu::always_inline]] inline void interp(const int32_t* quad, __m256i idx, __m512d frac, __m512d& a, __m512d& b) {
  alignas(32) int32_t at[8];  // byte offsets of the entries
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_slli_epi32(idx, 4));
  const char* bytes = reinterpret_cast<const char*>(quad);
  const auto row = [bytes](int32_t o) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o)); };
  const auto rows = [&row](int32_t i, int32_t k) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(row(i)), row(k), 1);
  };
  const __m256i r04 = rows(at[0], at[4]);
  const __m256i r15 = rows(at[1], at[5]);
  const __m256i r26 = rows(at[2], at[6]);
  const __m256i r37 = rows(at[3], at[7]);
  const __m256i lo01 = _mm256_unpacklo_epi32(r04, r15);
  const __m256i hi01 = _mm256_unpackhi_epi32(r04, r15);
  const __m256i lo23 = _mm256_unpacklo_epi32(r26, r37);
  const __m256i hi23 = _mm256_unpackhi_epi32(r26, r37);
  const __m512d v0 = widen(_mm256_unpacklo_epi64(lo01, lo23));
  const __m512d d0 = widen(_mm256_unpackhi_epi64(lo01, lo23));
  const __m512d v1 = widen(_mm256_unpacklo_epi64(hi01, hi23));
  const __m512d d1 = widen(_mm256_unpackhi_epi64(hi01, hi23));
  a = truncd(_mm512_add_pd(v0, _mm512_mul_pd(d0, frac)));
  b = truncd(_mm512_add_pd(v1, _mm512_mul_pd(d1, frac)));
}

// Eight background samples times srweight, wrapped to 32 bits; the
// position wraps at the background's end as one sample after another does.
[[gnu::always_inline]] inline __m256i background(ToneLanes& r) {
  if (r.bg == nullptr) return _mm256_setzero_si256();
  __m256i v;
  if (r.bgpos + 8 <= r.bglen) {
    v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.bg + r.bgpos)));
    r.bgpos += 8;
    if (r.bgpos >= r.bglen) r.bgpos = 0;
  } else {
    alignas(32) int32_t s[8];
    for (int32_t j = 0; j < 8; ++j) {
      s[j] = r.bg[r.bgpos];
      if (++r.bgpos >= r.bglen) r.bgpos = 0;
    }
    v = _mm256_load_si256(reinterpret_cast<const __m256i*>(s));
  }
  return _mm256_mullo_epi32(v, _mm256_set1_epi32(r.srweight));
}

}  // namespace

bool tonelanes_present() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  return yes;
}

namespace {

// 1.5 x 2^(e+29) for a normal double x of binary exponent e: from there
// to twice that, doubles lie as far apart as floats do in x's binade.
double grid(double x) {
  uint64_t bits;
  __builtin_memcpy(&bits, &x, sizeof bits);
  bits = (((bits >> 52 & 0x7FF) + 29) << 52) | uint64_t{1} << 51;
  double c;
  __builtin_memcpy(&c, &bits, sizeof c);
  return c;
}

// A glide's phases f = float(f + inc) for eight increments, from phase f0;
// returns the last. One after another, each takes an addition and two
// conversions. Instead, the sums run on f + c, where c = grid(f): one
// addition there rounds as float(f + inc) does, except where the sum leaves
// f's binade or the double sum is a float tie (float(f + inc) rounds twice).
// So every phase is then checked in lanes against float(f + inc) of the
// phase before; from the first that differs, the checked value is taken
// and the sums start again from it. A phase that is zero, subnormal or not
// finite, or a third start, takes the rest one after another.
[[gnu::always_inline]] inline float glide8(float f0, const double* inc, float* ph) {
  alignas(64) double f[8];
  double prev = f0;
  for (int32_t from = 0, starts = 0; from < 8; ++starts) {
    if (starts == 3 || !(std::fabs(prev) >= 0x1p-126 && std::fabs(prev) <= 0x1p127)) {
      for (int32_t j = from; j < 8; ++j) f[j] = prev = static_cast<float>(prev + inc[j]);
      break;
    }
    const double c = grid(prev);
    double sum = prev + c;
    for (int32_t j = from; j < 8; ++j) {
      sum += inc[j];
      f[j] = sum - c;
    }
    const __m512d got = _mm512_load_pd(f);
    const __m512d before = _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(kAll, _mm512_castpd_si512(got), _mm512_castpd_si512(_mm512_set1_pd(f0)), 7));
    const __m512d want = _mm512_maskz_cvtps_pd(kAll, _mm512_maskz_cvtpd_ps(kAll, _mm512_add_pd(before, _mm512_load_pd(inc))));
    const auto later = static_cast<__mmask8>(0xFFu << from);
    const auto differ = static_cast<uint32_t>(_mm512_mask_cmp_pd_mask(later, want, got, _CMP_NEQ_UQ));
    if (differ == 0) break;
    const int32_t k = __builtin_ctz(differ);
    alignas(64) double w[8];
    _mm512_store_pd(w, want);
    f[k] = prev = w[k];
    from = k + 1;
  }
  _mm256_storeu_ps(ph, _mm512_maskz_cvtpd_ps(kAll, _mm512_load_pd(f)));
  return static_cast<float>(f[7]);
}

// The phases of the next eight samples, one after another (see PhaseSums);
// a glide's eight divisions by rate and by 10 are taken in lanes first.
template <bool glide, bool tenths>
[[gnu::always_inline]] inline void sum8(PhaseSums& s, float* ph) {
  if constexpr (!glide) {
    float f = s.phase;
    for (int32_t j = 0; j < 8; ++j) ph[j] = f += s.phinc;
    s.phase = f;
  } else {
    alignas(32) float pitch[8];
    alignas(64) double inc[8];
    float p = s.pitch;
    for (int32_t j = 0; j < 8; ++j) pitch[j] = p += s.step;
    s.pitch = p;
    const __m512d w = _mm512_mul_pd(_mm512_set1_pd(s.wscale), _mm512_maskz_cvtps_pd(kAll, _mm256_load_ps(pitch)));
    __m512d x = _mm512_div_pd(w, _mm512_set1_pd(s.rate));
    if constexpr (tenths) x = _mm512_div_pd(x, _mm512_set1_pd(10.0));
    _mm512_store_pd(inc, x);
    s.phase = glide8(s.phase, inc, ph);
  }
}

// The period start that the lanes begin from: the cursor's, or 0 when
// that is beyond their reach (a group then finds its phases too far away
// and is left to the caller, which moves the cursor).
int32_t start(int64_t base) {
  return base >= -536870912 && base <= 536870912 ? static_cast<int32_t>(base) : 0;
}

// One group of eight samples from its phases; false when the lanes cannot
// take it.
struct Group {
  __m512d amp, div, span, off;
  __m256i size, base;
  [[gnu::always_inline]] bool play(ToneLanes& t, int32_t j) {
    const __m256 ph = _mm256_loadu_ps(t.phase + j);
    __m256i ip, idx;
    if (!indices(ph, size, base, ip, idx)) return false;
    const __m512d frac = _mm512_maskz_cvtps_pd(kAll, _mm256_sub_ps(ph, _mm256_cvtepi32_ps(ip)));
    __m512d a, b;
    interp(t.quad, idx, frac, a, b);
    const __m256i bgw = background(t);
    const __m512d q = truncd(_mm512_div_pd(_mm512_mul_pd(_mm512_sub_pd(b, a), off), span));
    const __m512d tone = _mm512_add_pd(a, q);
    const __m512d mix = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(tone, _mm512_set1_pd(10.0)), amp), widen(bgw));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t.out + j), _mm256_cvtepi32_epi16(trunc32(_mm512_div_pd(mix, div))));
    off = _mm512_add_pd(off, _mm512_set1_pd(8.0));
    return true;
  }
};

// The sums run one group ahead of the lanes: a group's phases are read
// back long after they were stored, and its lanes overlap the next sums.
// Works on local copies, so that the stores cannot be taken to change them.
template <bool glide, bool tenths>
LanesDone run(ToneLanes& r, PhaseSums& sums) {
  ToneLanes t = r;
  PhaseSums s = sums;
  Group group{_mm512_set1_pd(t.amp), _mm512_set1_pd(t.divisor), _mm512_set1_pd(t.span),
              _mm512_add_pd(_mm512_set1_pd(t.off), _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0)),
              _mm256_set1_epi32(t.size), _mm256_set1_epi32(start(t.base))};
  const int32_t whole = t.n - t.n % 8;
  LanesDone done{0, 0};
  if (whole > 0) {
    sum8<glide, tenths>(s, t.phase);
    done.summed = 8;
  }
  while (done.played < whole) {
    if (done.summed < whole) {
      sum8<glide, tenths>(s, t.phase + done.summed);
      done.summed += 8;
    }
    if (!group.play(t, done.played)) break;
    done.played += 8;
  }
  _mm256_zeroupper();
  r.base = _mm256_extract_epi32(group.base, 0);
  r.bgpos = t.bgpos;
  sums = s;
  return done;
}

}  // namespace

LanesDone tonelanes(ToneLanes& r, PhaseSums& sums) {
  if (!sums.glide) return run<false, false>(r, sums);
  return sums.tenths ? run<true, true>(r, sums) : run<true, false>(r, sums);
}

}  // namespace vox
#endif
