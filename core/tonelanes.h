// SPDX-License-Identifier: MIT
// The tone of a stretch of samples in groups of eight: the phases, summed
// one sample after another (the running sum cannot be split), then each
// phase's table position, the interpolation in both stages' tables, the
// weighted background, the crossfade and the mix, eight at a time. Each
// group's lanes run while the next group's phases are summed.
//
// Each lane takes the steps of the scalar path in the same order, each an
// IEEE operation rounded the same way (never fused):
//   - the index is trunc(phase), the same conversion; the fraction
//     phase - float(trunc(phase)) is exact in float and widened exactly;
//   - the index's remainder by the table size follows from a period start
//     (a multiple of the size), adding or taking off one size; a lane that
//     would need more, or a phase of 2^29 or more in magnitude (or not
//     finite), ends the lanes' part before its group;
//   - each interpolation is v + d x frac in double, truncated; |v| and |d|
//     are below 2^17, so the values and their difference are exact integers
//     in double, and d x frac (a float's 24 bits times 17) is exact, so that
//     a fused multiply-add, rounded once, gives the same sum;
//   - the background is multiplied by srweight in a 32-bit lane, which keeps
//     the product's low 32 bits as the scalar path does;
//   - the crossfade and the mix are tonemix's steps, exact under its
//     conditions (tonemix.h), which the caller checks for the whole stretch.
// A glide's phases are summed a faster way and each checked against the
// scalar step (glide8 in tonekernel.h).
#pragma once

#include <cstdint>

namespace vox {

// A table entry and its difference to the next, the two terms of the
// interpolation.
struct Lerp {
  double v;
  double d;
};

struct ToneLanes {
  float* phase;        // where the phases of the samples are summed
  int32_t n;           // samples
  const int32_t* quad;  // per table index: the earlier stage's value and
                        // difference to the next, then the later stage's
  int32_t size;        // the tables' size
  int64_t base;        // in and out: a multiple of size near the phases' integer parts
  const int16_t* bg;   // the background, or null
  int32_t bglen;
  int32_t bgpos;       // in and out
  int32_t srweight;
  int32_t off;         // offset of the first sample from its stage's start
  int32_t span;        // the stage's length, above 0
  double amp;
  double divisor;      // |divisor| >= 2
  int16_t* out;
};

// The running sums of a steady part or a glide, as the note synthesiser
// keeps them: a steady part adds phinc to the phase; a glide adds step to
// the pitch, then wscale x pitch / rate (divided once more by 10 when
// pitches are in tenths) to the phase in double, rounded to float.
struct PhaseSums {
  float phase;
  float phinc;
  bool glide;
  float pitch;
  float step;
  double wscale;
  double rate;
  bool tenths;
};

// How far tonelanes got: the samples it played, and those whose phases it
// summed into ToneLanes::phase (played, or played + 8 when the lanes could
// not take a group; the caller plays those from the phases).
struct LanesDone {
  int32_t played;
  int32_t summed;
};

// Whether this processor has the lanes: AVX-512 (F and VL), eight doubles
// in one register, or AVX2, in two. Tests turn the first off to reach the
// second on a processor that has both.
inline bool tone_avx512_allowed = true;
bool tonelanes_present();

// Sums the phases of the stretch's samples and plays them, eight at a time
// (each group's lanes overlap the next group's sums), up to the last whole
// group or the first group that the lanes cannot take. sums, base and bgpos
// then describe the first sample not summed.
LanesDone tonelanes(ToneLanes& r, PhaseSums& sums);

// The same for each instruction set, each in a file of its own
// (tonekernel.h); tonelanes() takes the widest.
namespace tonekernel {
LanesDone play512(ToneLanes& r, PhaseSums& sums);
LanesDone play2(ToneLanes& r, PhaseSums& sums);
}  // namespace tonekernel

}  // namespace vox
