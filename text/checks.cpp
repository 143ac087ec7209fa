// SPDX-License-Identifier: MIT
#include "checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "banktext.h"
#include "cpu.h"
#include "error.h"
#include "voxdefs.h"

namespace voxtool {

namespace {

// Most pitches (more than half) on one side of these lines, as they sound
// after the transposition, tell the unit: tenths of a hertz below 400 are
// below 40 Hz, under the lowest note of a bass (E1, 41.2 Hz), where hertz
// values from 40 to 400 are the middle of music; a bass line in tenths
// (A1 550, C2 654) stays above it. Hertz values of 2000 or more are above
// 2 kHz, near the top of music, where tenths from 2000 up are ordinary
// voices (200 Hz and up).
constexpr double kLowTenths = 400;
constexpr double kHighHertz = 2000;
// Peaks at or below this are near-silent (about -60 dB of full scale).
constexpr int kNearSilent = 32;
// Taps that leave less than this share of the direct sound bury it.
constexpr double kDirectShare = 0.1;

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

void checkset(const std::string& where, const NoteAt& n, const int32_t* tblsize, int layout) {
  const int32_t set = n.head % 100;
  const std::string at = where + "note " + std::to_string(n.note) + ": ";
  if (n.head < 0)
    throw Error(at + "head word " + std::to_string(n.head) + " is negative (a negative level), which no set plays");
  if (set >= VOX_SETS)
    throw Error(at + "set " + std::to_string(set) + " is above 10, the highest set (code " +
                std::to_string(VOX_SET_TOO_HIGH(set)) + ")");
  const int sets = layoutsets(layout);
  if (set >= sets)
    throw Error(at + "set " + std::to_string(set) + " is not in the bank: layout " + std::to_string(layout) +
                " reads sets 0 to " + std::to_string(sets - 1));
  if (tblsize[set] < 1 || tblsize[set] > VOX_TABLE_MAX)
    throw Error(at + "set " + std::to_string(set) + " of the bank has table size " + std::to_string(tblsize[set]) +
                ", which cannot be played");
}

void PitchCheck::add(const std::string& where, const NoteAt& n) {
  for (int32_t p : n.pitches) {
    if (p == 0) continue;
    ++pitches;
    const double sounding = std::fabs(p * ratio);
    low += sounding < kLowTenths ? 1 : 0;
    high += sounding >= kHighHertz ? 1 : 0;
    const double hz = (tenths ? p / 10.0 : p) * ratio;
    if (alias.empty() && rate > 0 && std::fabs(hz) >= rate / 2.0)
      alias = where + "note " + std::to_string(n.note) + ": pitch " + std::to_string(p) + " plays at " +
              fixed(hz, 1) + " Hz, at or above half the sample rate (" + fixed(rate / 2.0, 1) +
              " Hz): it aliases to another pitch (the first such note; raise --rate or lower the pitch)";
  }
}

void PitchCheck::warnings(const std::string& name, bool blocks, std::vector<std::string>& out) const {
  if (!alias.empty()) out.push_back(alias);
  if (pitches == 0) return;
  const std::string share = std::to_string(tenths ? low : high) + " of " + std::to_string(pitches) + " pitches" +
                            (ratio != 1.0 ? " (transposed)" : "");
  if (tenths && 2 * low > pitches)
    out.push_back(name + ": " + share + " are below 400, that is below 40 Hz in tenths of a hertz, which scorevox " +
                  "reads, under the lowest note of a bass: they look like hertz, and would sound ten times too " +
                  "low; play the score with --dry (dryvox reads hertz), or write it in tenths");
  if (!tenths && 2 * high > pitches)
    out.push_back(name + ": " + share + " are 2000 or above, that is 2 kHz and up in hertz, which " +
                  (blocks ? "blockvox" : "dryvox") + " reads: they look like tenths of a hertz, and would sound " +
                  "ten times too high; " +
                  (blocks ? "write the blocks in hertz (unit hz)" : "play the score without --dry (scorevox reads tenths)"));
}

void echowarnings(const std::vector<Tap>& taps, std::vector<std::string>& out) {
  double direct = 1.0;
  for (size_t t = 0; t < taps.size(); ++t) {
    if (taps[t].gain >= 1.0f)
      out.push_back("--echo: tap " + std::to_string(t + 1) + " has gain " + fixed(taps[t].gain, 3) +
                    ": a gain of 1 or more replaces the sound by its echo or amplifies it, and can wrap samples");
    else if (taps[t].gain < 0.0f)
      out.push_back("--echo: tap " + std::to_string(t + 1) + " has gain " + fixed(taps[t].gain, 3) +
                    ": a negative gain keeps more than the whole sound (1 - gain) and subtracts its echo, " +
                    "and can wrap samples");
    direct *= 1.0 - static_cast<double>(taps[t].gain);
  }
  if (!taps.empty() && std::fabs(direct) < kDirectShare)
    out.push_back("--echo: each tap weakens the sound before it by 1 - gain, so these taps leave " +
                  fixed(100.0 * std::fabs(direct), 2) + "% of the direct sound");
}

namespace {

// The meter takes its samples in blocks of a fixed length, in lanes: a pass
// over every sample of a long render costs little beside the engine.
constexpr size_t kMeterBlock = 64;

// The peak in 16-bit lanes: each lane keeps the largest and the smallest
// sample it has seen, and the magnitudes, one of which (32768) needs 17
// bits, are taken once, at the end of the run. Four groups of lanes, so
// that each max and min waits on none before it. (Taking each block's peak
// in 32-bit lanes and folding it at once ran at two thirds of the speed.)
using Lanes = int16_t __attribute__((vector_size(32)));
constexpr size_t kLanes = sizeof(Lanes) / sizeof(int16_t);
constexpr size_t kGroups = kMeterBlock / kLanes;

struct Extremes {
  Lanes hi[kGroups] = {};
  Lanes lo[kGroups] = {};
  void block(const int16_t* s) {
#pragma GCC unroll 4
    for (size_t g = 0; g < kGroups; ++g) {
      Lanes x;
      std::memcpy(&x, s + g * kLanes, sizeof x);
      hi[g] = hi[g] > x ? hi[g] : x;
      lo[g] = lo[g] < x ? lo[g] : x;
    }
  }
  int peak() const {
    int m = 0;
    for (size_t g = 0; g < kGroups; ++g)
      for (size_t k = 0; k < kLanes; ++k) m = std::max({m, int{hi[g][k]}, -int{lo[g][k]}});
    return m;
  }
};

int jump(int from, int to) { return std::abs(to - from) > 32767 ? 1 : 0; }

// The jumps into s[0] to s[kMeterBlock - 1], each from the sample before: no
// state carried from one sample to the next, which the compiler turns into
// lanes.
int blockjumps(const int16_t* s) {
  int j = 0;
  for (size_t i = 0; i < kMeterBlock; ++i) j += jump(s[i - 1], s[i]);
  return j;
}

// The meter's pass over one run of samples, built twice below.
[[gnu::always_inline]] inline void measure(Meter& m, const int16_t* s, size_t n) {
  Extremes e;
  size_t i = 0;
  for (; i + kMeterBlock <= n; i += kMeterBlock) e.block(s + i);
  m.peak = std::max(m.peak, e.peak());
  for (; i < n; ++i) m.peak = std::max(m.peak, std::abs(static_cast<int>(s[i])));
  if (m.countjumps) {
    if (m.started) m.wrapjumps += jump(m.last, s[0]);
    size_t k = 1;
    for (; k + kMeterBlock <= n; k += kMeterBlock) m.wrapjumps += blockjumps(s + k);
    for (; k < n; ++k) m.wrapjumps += jump(s[k - 1], s[k]);
  }
}

#if VOX_HAVE_LANES
// The same pass for AVX2, with all it calls: a group of lanes in one
// register rather than two. Chosen by the engine's own reading of the
// processor, which asks it three questions where the compiler's runtime,
// which would choose between clones, asks about ten (in a virtual machine,
// some microseconds each, at every start).
[[gnu::target("avx2"), gnu::flatten]] void measure_avx2(Meter& m, const int16_t* s, size_t n) { measure(m, s, n); }
#endif

}  // namespace

void Meter::add(const int16_t* s, size_t n) {
  if (n == 0) return;
#if VOX_HAVE_LANES
  if (vox::has_avx2())
    measure_avx2(*this, s, n);
  else
#endif
    measure(*this, s, n);
  last = s[n - 1];
  started = true;
}

bool canwrap(const PlayOptions& o, bool negativepitch) {
  bool wrap = negativepitch || o.weight < 0;
  for (const Tap& t : o.echo) wrap = wrap || !(t.gain >= 0.0f && t.gain <= 1.0f);
  return wrap;
}

void resultwarnings(const Meter& m, bool wrap, int64_t samples, std::vector<std::string>& out) {
  if (wrap && m.wrapjumps > 0)
    out.push_back("samples may have wrapped around 16 bits: " + std::to_string(m.wrapjumps) +
                  " jumps over half the 16-bit range");
  if (samples > 0 && m.peak == 0) out.push_back("the result is silent: every sample is 0");
  else if (samples > 0 && m.peak <= kNearSilent)
    out.push_back("the result is near-silent: its peak is " + std::to_string(m.peak) + " of 32767");
}

}  // namespace voxtool
