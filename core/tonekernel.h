// SPDX-License-Identifier: MIT
// The tone's groups of eight lanes, for one instruction set X (see
// tonelanes.h for why each lane gives the scalar path's value). Included by
// one source file per instruction set, each compiled for its own: this
// header holds templates only, and each X lives in an unnamed namespace, so
// that no function compiled for a wider set can stand in for one of a
// narrower build. The eight samples' integers and floats are AVX2 vectors in
// both; X says how eight doubles are held and worked:
//   D, set1, add, sub, mul, div, madd(a, b, c) (a x b + c, fused where the
//   set has it), truncd (toward zero, in double), widen
//   (eight int32 to D), trunc32 (D to eight int32, toward zero), fromps and
//   tops (eight floats to D and back), load and store (eight doubles),
//   iota(x) (x, x + 1, ..., x + 7), after(got, f0) (f0, got0, ..., got6),
//   differ(a, b, lanes) (the bit of each of the lanes where a != b or either
//   is NaN), low16(v) (the low 16 bits of eight int32), zeroupper().
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "tonelanes.h"

namespace vox::tonekernel {

// The table indices of eight phases, each trunc(phase) mod size, from
// base, a multiple of size near the phases' integer parts (every lane holds
// it); false when a phase is not below 2^29 in magnitude (or not finite),
// or a lane needs more than one size added or taken off. base starts
// within 2^29 of 0 and stays within 2^29 + size, so ip - base stays within
// 32 bits. base then moves to the last lane's period.
template <class X>
[[gnu::always_inline]] inline bool indices(__m256 ph, __m256i size, __m256i& base, __m256i& ip, __m256i& idx) {
  const __m256 mag = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), ph);
  if (_mm256_movemask_ps(_mm256_cmp_ps(mag, _mm256_set1_ps(536870912.0f), _CMP_LT_OQ)) != 0xFF) return false;
  ip = _mm256_cvttps_epi32(ph);
  const __m256i zero = _mm256_setzero_si256();
  __m256i i = _mm256_sub_epi32(ip, base);
  i = _mm256_add_epi32(i, _mm256_and_si256(size, _mm256_cmpgt_epi32(zero, i)));
  i = _mm256_sub_epi32(i, _mm256_andnot_si256(_mm256_cmpgt_epi32(size, i), size));
  const __m256i below = _mm256_cmpgt_epi32(zero, i);
  const __m256i within = _mm256_cmpgt_epi32(size, i);
  const __m256i outside = _mm256_or_si256(below, _mm256_andnot_si256(within, _mm256_set1_epi32(-1)));
  if (_mm256_movemask_epi8(outside) != 0) return false;
  idx = i;
  base = _mm256_permutevar8x32_epi32(_mm256_sub_epi32(ip, idx), _mm256_set1_epi32(7));
  return true;
}

// Eight byte offsets (each below 2^31) out of their lanes. In 64-bit
// code two come out at a time, each then a 32-bit move or shift away;
// through memory otherwise.
[[gnu::always_inline]] inline void offsets(__m256i at, uint32_t (&o)[8]) {
#if defined(__x86_64__)
  const __m128i lo = _mm256_castsi256_si128(at);
  const __m128i hi = _mm256_extracti128_si256(at, 1);
  const uint64_t w[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<uint64_t>(_mm_extract_epi64(lo, 1)),
                         static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), static_cast<uint64_t>(_mm_extract_epi64(hi, 1))};
  for (int32_t k = 0; k < 4; ++k) {
    o[2 * k] = static_cast<uint32_t>(w[k]);
    o[2 * k + 1] = static_cast<uint32_t>(w[k] >> 32);
  }
#else
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), at);
#endif
}

// Both stages' interpolations at eight positions, truncated: each
// position's entry holds both stages' terms, read with one load and then
// turned into lanes of each term.
template <class X>
[[gnu::always_inline]] inline void interp(const int32_t* quad, __m256i idx, typename X::D frac, typename X::D& a,
                                          typename X::D& b) {
  uint32_t at[8];
  offsets(_mm256_slli_epi32(idx, 4), at);
  const char* bytes = reinterpret_cast<const char*>(quad);
  const auto row = [bytes](uint32_t o) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o)); };
  const auto rows = [&row](uint32_t i, uint32_t k) {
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
  const auto v0 = X::widen(_mm256_unpacklo_epi64(lo01, lo23));
  const auto d0 = X::widen(_mm256_unpackhi_epi64(lo01, lo23));
  const auto v1 = X::widen(_mm256_unpacklo_epi64(hi01, hi23));
  const auto d1 = X::widen(_mm256_unpackhi_epi64(hi01, hi23));
  a = X::truncd(X::madd(d0, frac, v0));
  b = X::truncd(X::madd(d1, frac, v1));
}

// Eight background samples times srweight, wrapped to 32 bits; the
// position wraps at the background's end as one sample after another does.
// No recording is silence, but its position moves on all the same (as
// Background::next() moves it), so that the next call starts where one
// sample at a time would have left it.
template <class X>
[[gnu::always_inline]] inline __m256i background(ToneLanes& r) {
  if (r.bg == nullptr) {
    for (int32_t j = 0; j < 8; ++j)
      if (++r.bgpos >= r.bglen) r.bgpos = 0;
    return _mm256_setzero_si256();
  }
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

// 1.5 x 2^(e+29) for a normal double x of binary exponent e: from there
// to twice that, doubles lie as far apart as floats do in x's binade.
template <class X>
double grid(double x) {
  uint64_t bits;
  __builtin_memcpy(&bits, &x, sizeof bits);
  bits = (((bits >> 52 & 0x7FF) + 29) << 52) | uint64_t{1} << 51;
  double c;
  __builtin_memcpy(&c, &bits, sizeof c);
  return c;
}

// A glide's phases f = float(f + inc) for eight increments, from phase f0,
// into ph; returns them, and the last in last. One after another, each takes an addition and two
// conversions. Instead, the sums run on f + c, where c = grid(f): one
// addition there rounds as float(f + inc) does, except where the sum leaves
// f's binade or the double sum is a float tie (float(f + inc) rounds twice).
// So every phase is then checked in lanes against float(f + inc) of the
// phase before; from the first that differs, the checked value is taken
// and the sums start again from it. A phase that is zero, subnormal or not
// finite, or a third start, takes the rest one after another.
template <class X>
[[gnu::always_inline]] inline __m256 glide8(float f0, const double* inc, float* ph, float& last) {
  alignas(64) double f[8];
  double prev = f0;
  for (int32_t from = 0, starts = 0; from < 8; ++starts) {
    if (starts == 3 || !(std::fabs(prev) >= 0x1p-126 && std::fabs(prev) <= 0x1p127)) {
      for (int32_t j = from; j < 8; ++j) f[j] = prev = static_cast<float>(prev + inc[j]);
      break;
    }
    const double c = grid<X>(prev);
    double sum = prev + c;
    for (int32_t j = from; j < 8; ++j) {
      sum += inc[j];
      f[j] = sum - c;
    }
    const auto got = X::load(f);
    const auto want = X::fromps(X::tops(X::add(X::after(got, f0), X::load(inc))));
    const uint32_t differ = X::differ(want, got, 0xFFu << from & 0xFFu);
    if (differ == 0) break;
    const int32_t k = __builtin_ctz(differ);
    alignas(64) double w[8];
    X::store(w, want);
    f[k] = prev = w[k];
    from = k + 1;
  }
  const __m256 v = X::tops(X::load(f));
  _mm256_storeu_ps(ph, v);
  last = static_cast<float>(f[7]);
  return v;
}

// The phases of the next eight samples, one after another (see PhaseSums),
// into ph; returns them, so that their group need not read them back. A
// glide's eight divisions by rate and by 10 are taken in lanes first.
template <class X, bool glide, bool tenths>
[[gnu::always_inline]] inline __m256 sum8(PhaseSums& s, float* ph) {
  if constexpr (!glide) {
    float f[8];
    float p = s.phase;
    for (int32_t j = 0; j < 8; ++j) f[j] = p += s.phinc;
    s.phase = p;
    const __m256 v = _mm256_set_ps(f[7], f[6], f[5], f[4], f[3], f[2], f[1], f[0]);
    _mm256_storeu_ps(ph, v);
    return v;
  } else {
    alignas(32) float pitch[8];
    alignas(64) double inc[8];
    float p = s.pitch;
    for (int32_t j = 0; j < 8; ++j) pitch[j] = p += s.step;
    s.pitch = p;
    auto x = X::div(X::mul(X::set1(s.wscale), X::fromps(_mm256_load_ps(pitch))), X::set1(s.rate));
    if constexpr (tenths) x = X::div(x, X::set1(10.0));
    X::store(inc, x);
    return glide8<X>(s.phase, inc, ph, s.phase);
  }
}

// The period start that the lanes begin from: the cursor's, or 0 when
// that is beyond their reach (a group then finds its phases too far away
// and is left to the caller, which moves the cursor).
template <class X>
int32_t start(int64_t base) {
  return base >= -536870912 && base <= 536870912 ? static_cast<int32_t>(base) : 0;
}

// One group of eight samples from its phases; false when the lanes cannot
// take it.
template <class X>
struct Group {
  using D = typename X::D;
  D amp, div, span, off;
  __m256i size, base;
  [[gnu::always_inline]] bool play(ToneLanes& t, int32_t j, __m256 ph) {
    __m256i ip, idx;
    if (!indices<X>(ph, size, base, ip, idx)) return false;
    const D frac = X::fromps(_mm256_sub_ps(ph, _mm256_cvtepi32_ps(ip)));
    D a, b;
    interp<X>(t.quad, idx, frac, a, b);
    const __m256i bgw = background<X>(t);
    const D q = X::truncd(X::div(X::mul(X::sub(b, a), off), span));
    const D tone = X::add(a, q);
    const D mix = X::add(X::mul(X::mul(tone, X::set1(10.0)), amp), X::widen(bgw));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t.out + j), X::low16(X::trunc32(X::div(mix, div))));
    off = X::add(off, X::set1(8.0));
    return true;
  }
};

// The sums run one group ahead of the lanes, so that each group's lanes
// overlap the next group's sums.
// Works on local copies, so that the stores cannot be taken to change them.
template <class X, bool glide, bool tenths>
LanesDone run(ToneLanes& r, PhaseSums& sums) {
  ToneLanes t = r;
  PhaseSums s = sums;
  Group<X> group{X::set1(t.amp), X::set1(t.divisor), X::set1(t.span), X::iota(t.off),
                 _mm256_set1_epi32(t.size), _mm256_set1_epi32(start<X>(t.base))};
  const int32_t whole = t.n - t.n % 8;
  LanesDone done{0, 0};
  __m256 next = _mm256_setzero_ps();
  if (whole > 0) {
    next = sum8<X, glide, tenths>(s, t.phase);
    done.summed = 8;
  }
  while (done.played < whole) {
    const __m256 ph = next;
    if (done.summed < whole) {
      next = sum8<X, glide, tenths>(s, t.phase + done.summed);
      done.summed += 8;
    }
    if (!group.play(t, done.played, ph)) break;
    done.played += 8;
  }
  r.base = _mm256_extract_epi32(group.base, 0);
  X::zeroupper();
  r.bgpos = t.bgpos;
  sums = s;
  return done;
}

// The steady part's or the glide's groups.
template <class X>
LanesDone play(ToneLanes& r, PhaseSums& sums) {
  if (!sums.glide) return run<X, false, false>(r, sums);
  return sums.tenths ? run<X, true, true>(r, sums) : run<X, true, false>(r, sums);
}

}  // namespace vox::tonekernel
