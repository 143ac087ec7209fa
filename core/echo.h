// SPDX-License-Identifier: MIT
// The multi-tap echo and its tail. Each output sample is mixed, tap after
// tap, with an earlier output sample of the same call; for the first samples
// of a phrase the tail of the previous phrase stands in, kept in tailbuf from
// one call to the next. scorevox and blockvox share it with their own tail
// sizes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "arith.h"
#include "cpu.h"
#include "echolanes.h"
#include "notesynth.h"
#include "platform.h"

namespace vox {

// The taps of a call as every sample sees them: each tap's running delay
// (echodel[0], then the sum grows by each tap's own delay, in 16 bits), its
// gain and 1 - gain, worked out once per call for calls of up to kMax taps.
struct Taps {
  static constexpr int32_t kMax = kEchoLaneTaps;
  int32_t count = 0;  // 0 when the call has more taps than the tables hold
  int32_t del[kMax] = {};
  double gain[kMax] = {};
  double keep[kMax] = {};
  bool smallgains = false;  // every |gain| <= 16384 (false for NaN)
};

class Echo {
 public:
  // numecho taps of echodel (samples) and echogain; no echo when numecho is
  // 0 or less, either array is missing or there is no tail. totdel is the sum
  // of the delays whenever there are any, for the trace texts.
  Echo(int32_t numecho, const int16_t* echodel, const float* echogain, std::span<int16_t> tail)
      : on_(numecho > 0 && echodel != nullptr && echogain != nullptr && !tail.empty()),
        numecho_(on_ ? numecho : 0),
        echodel_(echodel),
        echogain_(echogain),
        tail_(tail) {
    if (echodel != nullptr)
      for (int32_t t = 0; t < numecho; ++t) totdel_ = add32(totdel_, echodel[t]);
    if (on_ && numecho_ <= Taps::kMax) worktaps();
  }

  bool on() const { return on_; }
  int32_t totdel() const { return totdel_; }
  const Taps& taps() const { return taps_; }

  // Mixes the taps into out[p0] to out[p1 - 1] in order; each holds the
  // value just stored for it. A negative delay points after p, to a sample
  // that the call has cleared (or that lies outside the buffer): it reads 0,
  // without looking, since the renderer clears the samples it has not
  // written only when the call ends.
  void apply(int16_t* out, int32_t p0, int32_t p1, Form form) const {
    // Many samples at a time, exact while every |g| <= 16384 (echolanes.h).
    if (taps_.smallgains && echo_lanes_allowed != EchoLanes::off && lanes_wanted()) {
      const auto tailsize = static_cast<int32_t>(tail_.size());
      echolanes({out, p0, p1, taps_.count, taps_.del, taps_.gain, taps_.keep, tail_.data(), tailsize,
                 form == Form::note});
      return;
    }
#if VOX_HAVE_LANES
    if (taps_.smallgains && round_allowed && has_round()) {
      apply_round(out, p0, p1, form);
      return;
    }
#endif
    for (int32_t p = p0; p < p1; ++p) out[p] = mix(out, p, form);
  }

  // At an end of phrase: keeps the phrase's last totdel samples (or the whole
  // phrase when it is shorter) in the tail, up to its size.
  void capture(const int16_t* out, int32_t samppos, int32_t tracepos) {
    const int64_t start = samppos > totdel_ ? int64_t{samppos} - totdel_ : 0;
    if (tracepos != 0) tracemsg(false, "totdel %d,samppos %ld", {totdel_, samppos});
    const int64_t count = std::min<int64_t>({static_cast<int64_t>(tail_.size()), totdel_, samppos});
    for (int64_t i = 0; i < count; ++i) tail_[static_cast<size_t>(i)] = out[start + i];
  }

 private:
  // The running delay of each tap is the same for every sample (it only
  // stops mattering once a tap falls into the tail).
  void worktaps() {
    taps_.count = numecho_;
    taps_.smallgains = true;
    int16_t tapdel = echodel_[0];
    for (int32_t t = 0; t < numecho_; ++t) {
      taps_.del[t] = tapdel;
      taps_.gain[t] = echogain_[t];
      taps_.keep[t] = 1.0 - taps_.gain[t];
      tapdel = static_cast<int16_t>(tapdel + echodel_[t]);
      taps_.smallgains = taps_.smallgains && std::fabs(taps_.gain[t]) <= 16384.0;
    }
  }

  // The sample at p - tapdel that a tap mixes in: the value so far for a
  // delay of 0, and 0 after p.
  static double delayed(const int16_t* out, int32_t p, int32_t tapdel, double y) {
    return tapdel > 0 ? out[p - tapdel] : tapdel == 0 ? y : 0.0;
  }

  // The value at the tail's index p, 0 beyond it.
  double tailat(int32_t p) const {
    return p < static_cast<int32_t>(tail_.size()) ? tail_[static_cast<size_t>(p)] : 0;
  }

  // One sample through every tap, in order, straight from the host's
  // arrays: the value kept in y between taps is the 16-bit value that the
  // tap stored. The first tap whose running delay reaches past p, and every
  // tap after it, reads the tail instead.
  int16_t mix(const int16_t* out, int32_t p, Form form) const {
    double y = out[p];
    int32_t t = 0;
    int16_t tapdel = echodel_[0];
    for (; t < numecho_ && p >= tapdel; ++t) {
      const double g = echogain_[t];
      const double z = delayed(out, p, tapdel, y);
      const double kept = y * (1.0 - g);
      y = low16(trunc32(form == Form::note ? kept + static_cast<double>(trunc32(z * g)) : kept + z * g));
      tapdel = static_cast<int16_t>(tapdel + echodel_[t]);
    }
    const double z = t < numecho_ ? tailat(p) : 0.0;
    for (; t < numecho_; ++t) {
      const double g = echogain_[t];
      y = low16(trunc32(y * (1.0 - g) + z * g));
    }
    return static_cast<int16_t>(y);
  }

#if VOX_HAVE_LANES
  // The conversions between double and integer dominate the echo: two per
  // truncation. With SSE4.1 a truncation stays in double (roundsd), which
  // gives the same value as long as nothing needs the 32-bit wrap: with
  // |g| <= 16384 every product and sum stays below 2^30. A result outside
  // the 16-bit range still takes its low 16 bits through an integer.
  __attribute__((target("sse4.1"))) void apply_round(int16_t* out, int32_t p0, int32_t p1, Form form) const {
    const auto wrap = [](double t) {
      return t > 32767.0 || t < -32768.0 ? static_cast<double>(low16(static_cast<int32_t>(t))) : t;
    };
    const bool note = form == Form::note;
    const int32_t n = taps_.count;
    for (int32_t p = p0; p < p1; ++p) {
      double y = out[p];
      int32_t t = 0;
      for (; t < n; ++t) {
        const int32_t tapdel = taps_.del[t];
        if (p < tapdel) break;
        const double g = taps_.gain[t];
        const double z = delayed(out, p, tapdel, y);
        y = wrap(std::trunc(note ? y * taps_.keep[t] + std::trunc(z * g) : y * taps_.keep[t] + z * g));
      }
      if (t < n) {
        const double z = tailat(p);
        for (; t < n; ++t) y = wrap(std::trunc(y * taps_.keep[t] + z * taps_.gain[t]));
      }
      out[p] = static_cast<int16_t>(y);
    }
  }
#endif

  bool on_;
  int32_t numecho_;
  const int16_t* echodel_;
  const float* echogain_;
  std::span<int16_t> tail_;
  int32_t totdel_ = 0;
  Taps taps_;
};

}  // namespace vox
