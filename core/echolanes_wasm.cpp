// SPDX-License-Identifier: MIT
// The echo's groups of two lanes in WebAssembly SIMD (see echokernel.h),
// compiled where the module is built with -msimd128. Why the lanes give the
// one-sample path's values is in echolanes.h; what WebAssembly adds:
//   - f64x2.mul and f64x2.add are IEEE double operations rounded to
//     nearest, as the scalar ones are; WebAssembly has no fused multiply-add
//     outside relaxed SIMD, so nothing is fused (fused = false);
//   - trunc in double (f64x2.trunc) gives the integer that the scalar
//     conversion to int32_t gives, for every value the echo reaches (below
//     2^31 in magnitude, echolanes.h); it may keep the sign of a zero, which
//     changes no later sum's value and vanishes in the conversion that
//     stores the sample;
//   - the conversions to 32-bit lanes saturate, which nothing reaches; the
//     low 16 bits are taken by shifting left and back (arithmetic), and the
//     saturating narrowing to 16 bits then changes nothing.
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include "echokernel.h"

namespace vox {

namespace {

struct L2 {
  using D = v128_t;
  static constexpr int32_t W = 2;
  static D load(const int16_t* p) {
    return wasm_f64x2_convert_low_i32x4(wasm_i32x4_extend_low_i16x8(wasm_v128_load32_zero(p)));
  }
  static D zero() { return wasm_f64x2_splat(0.0); }
  static D set1(double x) { return wasm_f64x2_splat(x); }
  static D mul(D a, D b) { return wasm_f64x2_mul(a, b); }
  static D add(D a, D b) { return wasm_f64x2_add(a, b); }
  static constexpr bool fused = false;
  static D fmadd(D a, D b, D c) { return add(mul(a, b), c); }
  static D trunc(D a) { return wasm_f64x2_trunc(a); }
  static v128_t low16(D a) { return wasm_i32x4_shr(wasm_i32x4_shl(wasm_i32x4_trunc_sat_f64x2_zero(a), 16), 16); }
  static D wrap(D a) { return wasm_f64x2_convert_low_i32x4(low16(a)); }
  // Every stored value is already a 16-bit one: the narrowing saturates
  // nothing.
  static void store(int16_t* p, D a) {
    const v128_t v = wasm_i32x4_trunc_sat_f64x2_zero(a);
    wasm_v128_store32_lane(p, wasm_i16x8_narrow_i32x4(v, v), 0);
  }
};

}  // namespace

int32_t echokernel::run2(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap,
                         int32_t unroll) {
  return run<L2>(r, from, to, nbuf, tailzero, wrap, unroll);
}

}  // namespace vox
#endif
