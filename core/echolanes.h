// SPDX-License-Identifier: MIT
// The echo of a run of samples, many samples at a time. Each sample goes
// through the taps in order; tap t mixes the sample's present value y with a
// delayed sample z, and stores the low 16 bits of the truncated mix:
//
//   note form:  y = low16(trunc(y x keep + trunc(z x g)))
//   rest form:  y = low16(trunc(y x keep + z x g))
//   tail:       y = low16(trunc(y x keep + z x g))   (both forms)
//
// where keep = 1 - g. z is out[p - d] for the tap's running delay d > 0 (an
// earlier, final sample), y itself for d = 0 and 0 for d < 0; from the first
// tap whose delay lies beyond p (p < d), that tap and every later one read
// tail[p] instead (0 past the tail's end).
//
// The samples are taken in groups of W lanes (8, 4 or 2), in order, each
// group through every tap before the next group starts. A group reads, for a
// tap of delay d >= W, the W samples that start d before its first, all in
// earlier groups and so final: the lanes give the values that one sample
// after another gives. Taps of delay 0 or below read nothing else. Two, four
// or eight groups go through the taps side by side only where every tap's
// delay is at least that many groups: then none reads another's samples.
// Each lane then does the scalar steps in the same order, each an IEEE double
// operation rounded the same way (multiplications and additions apart, or
// fused only where that is exact, as below), and nothing leaves its range
// when every
// |g| <= 16384: |y x keep| <= 2^15 x 16385 and |z x g| <= 2^29, so every sum
// stays below 2^31 and the truncations to 32-bit lanes are exact. The low 16
// bits are then taken from the 32-bit lane.
// Where every keep has at most 37 significant bits (1 - g for a float g from
// 2^-14 to 1, or of magnitude 1 or more, has), y x keep is exact
// for every 16-bit y; the multiply-add y x keep + x, rounded once, then
// gives the rounded sum of the product and x, and the eight lanes use it.
// With every g in 0..1 (keep in 0..1 as well) no mix leaves the 16-bit
// range: |y x keep| <= |y| and |z x g| <= |z| after rounding, and the sum
// lies within a few units in the last place of a weighted mean of two 16-bit
// values, so truncating it gives a value from -32768 to 32767; the mix then
// stays in double, truncated there, without the round trip through integers.
//
// A sample whose group would straddle a change in the taps that reach the
// tail, the end of the tail, or the end of the run, and every sample of a
// stretch where a tap's delay is shorter than a group, takes the same steps
// one sample at a time.
#pragma once

#include <cstdint>

namespace vox {

// The most taps a run may have.
inline constexpr int32_t kEchoLaneTaps = 16;

struct EchoRun {
  int16_t* out;        // the call's output buffer
  int32_t p0;          // the first sample to mix
  int32_t p1;          // one past the last
  int32_t taps;        // 1 to kEchoLaneTaps
  const int32_t* del;  // running delay of each tap (a 16-bit value)
  const double* gain;  // g of each tap, |g| <= 16384 (not NaN)
  const double* keep;  // 1 - g of each tap
  const int16_t* tail;
  int32_t tailsize;
  bool note;           // the note form, else the rest form
  bool exactkeep = false;  // y x keep is exact for every 16-bit y (set by echolanes())
};

// The widest lanes the echo may use; tests lower it to reach the narrower
// paths, and off leaves the echo to its scalar paths (see echo.h).
enum class EchoLanes { off, two, four, eight };
inline EchoLanes echo_lanes_allowed = EchoLanes::eight;

// Mixes the taps into run.out[run.p0] to run.out[run.p1 - 1], in order.
void echolanes(const EchoRun& run);

}  // namespace vox
