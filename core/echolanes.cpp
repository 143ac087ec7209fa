// SPDX-License-Identifier: MIT
#include "echolanes.h"

#include <algorithm>
#include <cstring>

#include "arith.h"
#include "cpu.h"

#if VOX_HAVE_LANES
#include <immintrin.h>
#endif
#if VOX_HAVE_LANES || VOX_WASM_LANES
#include "echokernel.h"
#endif

namespace vox {

namespace {

// One sample: the same steps as the lanes, one after another.
int16_t mixone(const EchoRun& r, int32_t p, int32_t nbuf) {
  double y = r.out[p];
  for (int32_t t = 0; t < nbuf; ++t) {
    const int32_t d = r.del[t];
    const double z = d > 0 ? r.out[p - d] : d == 0 ? y : 0.0;
    const double zg = r.note ? static_cast<double>(static_cast<int32_t>(z * r.gain[t])) : z * r.gain[t];
    y = low16(static_cast<int32_t>(y * r.keep[t] + zg));
  }
  const double z = p < r.tailsize ? r.tail[p] : 0;
  for (int32_t t = nbuf; t < r.taps; ++t) y = low16(static_cast<int32_t>(y * r.keep[t] + z * r.gain[t]));
  return static_cast<int16_t>(y);
}

#if VOX_HAVE_LANES
// Two lanes (SSE2, on every x86 processor that the libraries run on).
struct L2 {
  using D = __m128d;
  static constexpr int32_t W = 2;
  static D load(const int16_t* p) {
    int32_t two;
    std::memcpy(&two, p, sizeof two);
    const __m128i v = _mm_cvtsi32_si128(two);
    return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
  }
  static D zero() { return _mm_setzero_pd(); }
  static D set1(double x) { return _mm_set1_pd(x); }
  static D mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D add(D a, D b) { return _mm_add_pd(a, b); }
  static constexpr bool fused = false;
  static D fmadd(D a, D b, D c) { return add(mul(a, b), c); }
  static D trunc(D a) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(a)); }
  static __m128i low16(D a) { return _mm_srai_epi32(_mm_slli_epi32(_mm_cvttpd_epi32(a), 16), 16); }
  static D wrap(D a) { return _mm_cvtepi32_pd(low16(a)); }
  // Every stored value is already a 16-bit one: the pack saturates nothing.
  static void store(int16_t* p, D a) {
    const __m128i v = _mm_cvttpd_epi32(a);
    const int32_t two = _mm_cvtsi128_si32(_mm_packs_epi32(v, v));
    std::memcpy(p, &two, sizeof two);
  }
};

#endif

#if VOX_HAVE_LANES || VOX_WASM_LANES
using GroupFn = int32_t (*)(const EchoRun&, int32_t, int32_t, int32_t, bool, bool, int32_t);

// The widest groups that the processor and the tests allow, and their width.
struct Width {
  GroupFn fn;
  int32_t w;
};
Width widest() {
  const EchoLanes a = echo_lanes_allowed;
#if VOX_HAVE_LANES
  if (a == EchoLanes::eight && has_avx512()) return {echokernel::run8, 8};
  if (a >= EchoLanes::four && has_avx()) return {echokernel::run4, 4};
  if (a >= EchoLanes::two && has_pairs()) return {echokernel::run2, 2};
#else
  // WebAssembly's pairs, present wherever the module runs.
  if (a >= EchoLanes::two) return {echokernel::run2, 2};
#endif
  return {nullptr, 1};
}

// The widest groups no wider than w.
Width narrower(Width top, int32_t w) {
  if (top.w <= w) return top;
#if VOX_HAVE_LANES
  if (w >= 4) return {echokernel::run4, 4};
#endif
  if (w >= 2) return {echokernel::run2, 2};
  return {nullptr, 1};
}

// Every keep 0 or a normal double of at most 37 significant bits, so that
// its product with a 16-bit value is exact.
bool exactkeeps(const EchoRun& r) {
  for (int32_t t = 0; t < r.taps; ++t) {
    uint64_t bits;
    std::memcpy(&bits, &r.keep[t], sizeof bits);
    const uint64_t exponent = bits >> 52 & 0x7FF;
    const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    if (r.keep[t] != 0.0 && (exponent == 0 || exponent == 0x7FF || __builtin_ctzll(significand) < 16)) return false;
  }
  return true;
}

// Every g in 0..1: no mix leaves the 16-bit range.
bool unitgains(const EchoRun& r) {
  for (int32_t t = 0; t < r.taps; ++t)
    if (!(r.gain[t] >= 0.0 && r.gain[t] <= 1.0)) return false;
  return true;
}
#endif

}  // namespace

void echolanes(const EchoRun& run) {
  EchoRun r = run;
#if VOX_HAVE_LANES || VOX_WASM_LANES
  r.exactkeep = exactkeeps(r);
  const Width top = widest();
  const bool wrap = !unitgains(r);
#endif
  int32_t p = r.p0;
  while (p < r.p1) {
    // A stretch over which the same taps read the output (those before the
    // first whose delay lies beyond p) and the tail reads the same way.
    int32_t nbuf = 0;
    while (nbuf < r.taps && p >= r.del[nbuf]) ++nbuf;
    int32_t end = nbuf < r.taps ? std::min(r.p1, r.del[nbuf]) : r.p1;
    if (p < r.tailsize) end = std::min(end, r.tailsize);
#if VOX_HAVE_LANES || VOX_WASM_LANES
    // The shortest delay that reads another sample, and the shortest of all.
    int32_t shortest = INT32_MAX;
    int32_t least = INT32_MAX;
    for (int32_t t = 0; t < nbuf; ++t) {
      if (r.del[t] > 0) shortest = std::min(shortest, r.del[t]);
      least = std::min(least, r.del[t]);
    }
    const Width lanes = narrower(top, shortest);
    if (lanes.fn != nullptr) p = lanes.fn(r, p, end, nbuf, p >= r.tailsize, wrap,
                             least >= 8 * lanes.w ? 8 : least >= 4 * lanes.w ? 4 : least >= 2 * lanes.w ? 2 : 1);
#endif
    for (; p < end; ++p) r.out[p] = mixone(r, p, nbuf);
  }
}

#if VOX_HAVE_LANES
int32_t echokernel::run2(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap,
                           int32_t unroll) {
  return run<L2>(r, from, to, nbuf, tailzero, wrap, unroll);
}
#endif

}  // namespace vox
