// SPDX-License-Identifier: MIT
// The note synthesiser: turns one note event into samples. A phase
// accumulator steps through the note's wavetable set at the current pitch,
// the tone crossfades from one stage table to the next along the envelope
// breakpoints, and each tone value is mixed with the background and written
// through the renderer's sample writer, a run of samples at a time.
//
// Floating point decides the output bit for bit: expressions are evaluated in
// double and rounded to float exactly where a float is stored (ampfac, phase,
// phinc, glidefreq, glidestep, frac, freq); conversions and integer divisions
// truncate toward zero.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "arith.h"
#include "engine.h"
#include "cpu.h"
#include "tonelanes.h"
#include "tonemix.h"
#include "variant.h"

namespace vox {

// Outcomes of wrtnote besides its negative error codes.
inline constexpr int32_t kNoteDone = 0;
inline constexpr int32_t kNoteFull = 1;

// Sets the stage breakpoints for a renderer call (envtype 0..4).
void setsttbl(int32_t envtype, int32_t samprate);

// Table position of a phase: the wrapped index, the next index and the
// fraction phase - trunc(phase). A negative phase wraps its index into the
// table; a huge one keeps the exact integer's remainder.
struct TablePos {
  int32_t idx;
  int32_t nxt;
  float frac;
};
inline TablePos tablepos(float phase, int32_t size) {
  const double ph = phase;
  const double ip = std::trunc(ph);
  int32_t idx = 0;
  if (std::fabs(ip) < 2147483648.0)
    idx = static_cast<int32_t>(ip) % size;
  else if (std::isfinite(ip))
    idx = static_cast<int32_t>(std::fmod(ip, static_cast<double>(size)));
  if (idx < 0) idx += size;
  const float frac = std::isfinite(ph) ? static_cast<float>(ph - ip) : 0.0f;
  return {idx, idx + 1 == size ? 0 : idx + 1, frac};
}

// The table position of a phase that moves by small steps (nxt is not
// set: see Lerp): the index is
// kept relative to a multiple of the table size, which is only worked out
// again when the phase leaves that period, so that a remainder is rarely
// taken. Huge and non-finite phases take tablepos.
struct TableCursor {
  int32_t size;
  int64_t base = 0;
  TablePos at(float phase) {
    if (!(std::fabs(phase) < 2147483648.0f)) return tablepos(phase, size);
    const int32_t ip = static_cast<int32_t>(phase);
    int64_t idx = int64_t{ip} - base;
    if (static_cast<uint64_t>(idx) >= static_cast<uint64_t>(size)) {
      int32_t m = ip % size;
      if (m < 0) m += size;
      base = int64_t{ip} - m;
      idx = m;
    }
    // phase - ip is exact in float: ip is the phase's own integer part.
    return {static_cast<int32_t>(idx), 0, phase - static_cast<float>(ip)};
  }
};

// Linear interpolation in one wavetable: the difference is an exact integer,
// the sum is taken in double and truncated.
inline int32_t interp(const int16_t* table, const TablePos& tp) {
  const int32_t a = table[tp.idx];
  const int32_t d = table[tp.nxt] - a;
  return static_cast<int32_t>(static_cast<double>(a) + static_cast<double>(d) * static_cast<double>(tp.frac));
}

// Interpolation in a table of Lerp entries (tonelanes.h): the same sum as
// interp's.
inline int32_t lerp(const Lerp* table, const TablePos& tp) {
  const Lerp& e = table[tp.idx];
  return static_cast<int32_t>(e.v + e.d * static_cast<double>(tp.frac));
}

// Converts a pitch word of the stream into freq's element type; in a library
// that transposes (its freq holds floats) the transposition ratio applies
// when its two terms differ.
template <class V, class R>
typename V::Freq pitchof(int32_t word, const R& r) {
  if constexpr (V::transposes) {
    static_assert(std::is_same_v<typename V::Freq, float>, "a transposed pitch is stored as a float");
    float f = static_cast<float>(word);
    if (r.transnum != r.transden) f = static_cast<float>(static_cast<double>(f) / r.transden * r.transnum);
    return f;
  } else {
    return static_cast<typename V::Freq>(word);
  }
}

// A phase step from tblsize x pitch / samprate: pitches in tenths of a hertz
// divide once more by 10.
template <class V>
double perstep(double x) {
  if constexpr (V::pitch == Pitch::tenths)
    return x / 10;
  else
    return x;
}

// Plays one note of n segments (1..VOX_MAX_SEGMENTS), in steps: the head
// word, the timeline (segments and stage breakpoints), the stage tables, then
// the steady parts and glides, each cut into runs over which the stage stays
// the same. R is the renderer: it supplies the stream (next()), the call's
// parameters, the background and the sample writer; V is the library's
// traits (pitch unit, transposition, freq, trace texts).
template <class V, class R>
class Note {
 public:
  explicit Note(R& r) : r_(r) {}

  // kNoteDone, kNoteFull, VOX_SET_TOO_HIGH(set) or VOX_UNPLAYABLE_SET.
  int32_t play(int32_t n) {
    const int32_t refused = head();
    if (refused != 0) return refused;
    timeline(n);
    tables();
    return segments(n) ? kNoteDone : kNoteFull;
  }

 private:
  // The head word: level and set. Nonzero when the note cannot be played.
  int32_t head() {
    const int32_t word = r_.next();
    int32_t amplev = word / 100;
    set_ = word % 100;
    if (amplev == 0 || amplev > 9) amplev = 9;
    amp_ = static_cast<double>(static_cast<float>(amplev / 9.0));  // ampfac is a float
    if (set_ > 10) return VOX_SET_TOO_HIGH(set_);
    if (word < 0 || numtb < 2 || numtb > VOX_STAGES || tblsize[set_] < 1 || tblsize[set_] > VOX_TABLE_MAX)
      return VOX_UNPLAYABLE_SET;
    return 0;
  }

  // The segments' pitches and durations, where each steady part and glide
  // begins, and the stage breakpoints of envelope types 3 and 4, which
  // follow the note's length.
  void timeline(int32_t n) {
    auto& freq = V::freq();
    const int32_t samprate = r_.samprate;
    int32_t totdur = 0;
    for (int32_t i = 0; i < n; ++i) {
      freq[i] = pitchof<V>(r_.next(), r_);
      dur[i] = r_.next();
      totdur = add32(totdur, dur[i]);
      if (i < n - 1) {
        trans[i] = r_.next();
        totdur = add32(totdur, trans[i]);
      }
    }
    V::on_note_read(r_.trace, datapos, freq[0], totdur);
    sampstdur[0] = 0;
    for (int32_t i = 0; i < n; ++i) {
      sampsttr[i] = add32(sampstdur[i], mul32(samprate, dur[i]) / 100);
      if (i < n - 1) sampstdur[i + 1] = add32(sampsttr[i], mul32(samprate, trans[i]) / 100);
    }
    const int32_t totsamp = mul32(samprate, totdur) / 100;
    if (r_.envtype >= 3) {
      sampsttbl[0] = 0;
      sampsttbl[1] = samprate / 20;
      sampsttbl[2] = sub32(totsamp, samprate / 4);
      sampsttbl[3] = sub32(totsamp, samprate / 10);
      sampsttbl[4] = totsamp;
    }
    for (int32_t k = 0; k <= numtb - 2; ++k) sampstdif[k] = sub32(sampsttbl[k + 1], sampsttbl[k]);
    V::on_note_totsamp(r_.trace, datapos, totsamp);
    // Types 0..2 fall silent after the sixth breakpoint: from this sample on
    // the note is the background alone.
    toneend_ = r_.envtype <= 2 ? int64_t{sampsttbl[5]} + 1 : INT64_MAX;
  }

  // The set's tables as doubles, each entry with its difference to the next
  // (the last to the first), the two terms of the interpolation; and for
  // the lanes, the same terms as integers, both stages of each pair side by
  // side.
  void tables() {
    size_ = tblsize[set_];
    stages_ = numtb;
    cursor_.size = size_;
    for (int32_t st = 0; st < stages_; ++st) {
      const int16_t* t = wtb[set_][st];
      for (int32_t i = 0; i < size_; ++i) {
        const int32_t v = t[i];
        const int32_t d = t[i + 1 == size_ ? 0 : i + 1] - v;
        tab_[st][i] = {static_cast<double>(v), static_cast<double>(d)};
        if (st + 1 < stages_) {
          quad_[st][i][0] = v;
          quad_[st][i][1] = d;
        }
        if (st > 0) {
          quad_[st - 1][i][2] = v;
          quad_[st - 1][i][3] = d;
        }
      }
    }
  }

  // The steady part and the glide of each segment. phase + phinc and
  // glidefreq + glidestep are sums of two floats: their exact sum rounded
  // once to float, which float addition gives directly (double holds more
  // than twice float's precision, so the double sum rounded to float is the
  // same). False when the buffer became full.
  bool segments(int32_t n) {
    const auto& freq = V::freq();
    const int32_t samprate = r_.samprate;
    const double wscale = static_cast<double>(size_);
    float phase = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      Steady steady{phase, static_cast<float>(perstep<V>(wscale * static_cast<double>(freq[i]) / samprate))};
      const bool room = part(sampsttr[i], steady, Part::steady);
      phase = steady.phase;
      if (!room) return false;
      if (i == n - 1) break;
      const int32_t glidelen = mul32(trans[i], samprate) / 100;
      float glidestep = 0.0f;
      if (glidelen != 0)
        glidestep = static_cast<float>((static_cast<double>(freq[i + 1]) - static_cast<double>(freq[i])) / glidelen);
      Glide glide{phase, static_cast<float>(freq[i]), glidestep, wscale, static_cast<double>(samprate)};
      const bool more = part(sampstdur[i + 1], glide, Part::glide);
      phase = glide.phase;
      if (!more) return false;
    }
    return true;
  }

  // The phase of a steady part: a fixed step. sums() and take() hand the
  // running sums to the lanes and back.
  struct Steady {
    float phase;
    float phinc;
    float operator()() { return phase += phinc; }
    PhaseSums sums() const {
      return {.phase = phase,
              .phinc = phinc,
              .glide = false,
              .pitch = 0,
              .step = 0,
              .wscale = 0,
              .rate = 0,
              .tenths = false};
    }
    void take(const PhaseSums& s) { phase = s.phase; }
  };

  // The phase of a glide: the pitch moves by a fixed step per sample.
  struct Glide {
    float phase;
    float pitch;
    float step;
    double wscale;
    double rate;
    float operator()() {
      pitch += step;
      phase = static_cast<float>(static_cast<double>(phase) + perstep<V>(wscale * static_cast<double>(pitch) / rate));
      return phase;
    }
    PhaseSums sums() const {
      return {.phase = phase,
              .phinc = 0,
              .glide = true,
              .pitch = pitch,
              .step = step,
              .wscale = wscale,
              .rate = rate,
              .tenths = V::pitch == Pitch::tenths};
    }
    void take(const PhaseSums& s) {
      phase = s.phase;
      pitch = s.pitch;
    }
  };

  // Plays the samples of a steady part or a glide up to end (exclusive);
  // step() advances the phase and returns it. The part is cut into runs over
  // which the stage stays the same and the tone neither starts nor stops,
  // so that the stage search, the stage's tables and its span are settled
  // once per run. False when the buffer became full.
  template <class Step>
  bool part(int32_t end, Step& step, Part kind) {
    while (notepos_ < end) {
      // The stage search of a single sample. Its result only grows with
      // notepos, and only when notepos reaches the breakpoint that stopped
      // the search.
      int32_t stage = 0;
      while (stage < stages_ - 1 && notepos_ >= sampsttbl[stage]) ++stage;
      int64_t stop = end;
      if (stage < stages_ - 1) stop = std::min<int64_t>(stop, sampsttbl[stage]);
      --stage;
      const bool silent = notepos_ >= toneend_;
      if (!silent) stop = std::min(stop, toneend_);
      const int32_t k = static_cast<int32_t>(std::min<int64_t>(stop - notepos_, r_.room()));
      if (k <= 0) return false;  // no room for a single sample
      auto bg = r_.bg();
      if (silent)
        silent_run(k, bg);
      else
        tone_run(k, stage, step, bg);
      const bool full = r_.commit(k, Form::note, kind, bg.pos);
      notepos_ += k;
      if (full) return false;
    }
    return true;
  }

  // The background alone: the tone stays silent to the end of the note, so
  // the phase is not needed any more.
  template <class Bg>
  void silent_run(int32_t k, Bg& bg) const {
    bg.alone(r_.dry(), k, r_.srweight, r_.divisor);
  }

  // A run of tone samples on one stage: the crossfade's path follows the
  // stage's span and the offset into it.
  template <class Step, class Bg>
  void tone_run(int32_t k, int32_t stage, Step& step, Bg& bg) {
    const int32_t span = sampstdif[stage];
    const int64_t off = int64_t{notepos_} - sampsttbl[stage];
    if (span == 0)
      later_run(k, tab_[stage + 1], step, bg);
    else if (span > 0 && off >= 0 && off + k - 1 <= std::min<int64_t>(INT32_MAX, int64_t{kToneReach} * span))
      mixed_run(k, stage, static_cast<int32_t>(off), step, bg);
    else
      wide_run(k, stage, off, step, bg);
  }

  // One tone value mixed with the background, as stored.
  int16_t mix(int32_t toneval, int32_t bgval) const {
    const double m = static_cast<double>(mul32(10, toneval)) * amp_ + static_cast<double>(mul32(bgval, r_.srweight));
    return low16(mixtrunc(m / static_cast<double>(r_.divisor)));
  }

  // A zero span gives the later stage.
  template <class Step, class Bg>
  void later_run(int32_t k, const Lerp* t1, Step& step, Bg& bg) {
    int16_t* out = r_.dry();
    for (int32_t j = 0; j < k; ++j) out[j] = mix(lerp(t1, cursor_.at(step())), bg.next());
  }

  // Whether the tone's groups of eight lanes may be used.
  static bool eight_lanes() {
#if VOX_HAVE_LANES
    return lanes_allowed == Lanes::eight && tonelanes_present();
#else
    return false;
#endif
  }

  // Nearly every sample. The phase is a running sum, taken one sample after
  // another; the tables' values, the background, the crossfade and the mix,
  // with their two divisions, then run over many samples at once
  // (tonelanes.h and tonemix.h say why that is exact). In groups of eight
  // lanes, each group's sums overlap the previous group's lanes; otherwise
  // the tables' values and the background of a chunk are taken as its
  // phases are summed, and tonemix crossfades and mixes the chunk.
  template <class Step, class Bg>
  void mixed_run(int32_t k, int32_t stage, int32_t off, Step& step, Bg& bg) {
    int16_t* out = r_.dry();
    float ph[kChunk];
    const bool eight = eight_lanes() && std::fabs(static_cast<double>(r_.divisor)) >= 2.0;
    for (int32_t j0 = 0; j0 < k; j0 += kChunk) {
      const int32_t m = std::min(kChunk, k - j0);
      const LanesDone done = eight ? in_lanes(ph, m, stage, off + j0, out + j0, step, bg) : LanesDone{0, 0};
      // What the lanes left: samples whose phases they summed, then the rest.
      Summed summed{ph + done.played};
      one_by_one(summed, done.summed - done.played, stage, off + j0 + done.played, out + j0 + done.played, bg);
      one_by_one(step, m - done.summed, stage, off + j0 + done.summed, out + j0 + done.summed, bg);
    }
  }

  // Phases already summed, one after another.
  struct Summed {
    const float* next;
    float operator()() { return *next++; }
  };

  // The first samples of a chunk in groups of eight.
  template <class Step, class Bg>
  LanesDone in_lanes(float* ph, int32_t m, int32_t stage, int32_t off, int16_t* out, Step& step, Bg& bg) {
#if VOX_HAVE_LANES
    ToneLanes run{.phase = ph,
                  .n = m,
                  .quad = quad_[stage][0],
                  .size = size_,
                  .base = cursor_.base,
                  .bg = bg.data,
                  .bglen = bg.len,
                  .bgpos = bg.pos,
                  .srweight = r_.srweight,
                  .off = off,
                  .span = sampstdif[stage],
                  .amp = amp_,
                  .divisor = static_cast<double>(r_.divisor),
                  .out = out};
    PhaseSums sums = step.sums();
    const LanesDone done = tonelanes(run, sums);
    step.take(sums);
    cursor_.base = run.base;
    bg.pos = run.bgpos;
    return done;
#else
    (void)ph, (void)m, (void)stage, (void)off, (void)out, (void)step, (void)bg;
    return {0, 0};
#endif
  }

  // m samples of a chunk with their phases from src and the tables' values
  // taken one after another, then crossfaded and mixed by tonemix.
  template <class Src, class Bg>
  void one_by_one(Src& src, int32_t m, int32_t stage, int32_t off, int16_t* out, Bg& bg) {
    if (m <= 0) return;
    int32_t v0[kChunk];
    int32_t dv[kChunk];
    int32_t bgw[kChunk];
    const Chunk chunk{tab_[stage], tab_[stage + 1], r_.srweight, v0, dv, bgw};
    if (bg.data != nullptr)
      values<true>(chunk, m, src, cursor_, bg);
    else
      values<false>(chunk, m, src, cursor_, bg);
    tonemix({v0, dv, bgw, m, off, sampstdif[stage], amp_, static_cast<double>(r_.divisor), out});
  }

  // The terms of one chunk of the mixed run, and where they go.
  static constexpr int32_t kChunk = 256;
  struct Chunk {
    const Lerp* t0;  // earlier stage
    const Lerp* t1;  // later stage
    int32_t srweight;
    int32_t* v0;
    int32_t* dv;
    int32_t* bgw;
  };

  // The tables' values and the weighted background of m samples, one after
  // another, each phase from src. Kept out of line and working on local
  // copies, so that its few running values stay in registers.
  template <bool present, class Src, class Bg>
  [[gnu::noinline]] static void values(const Chunk& c, int32_t m, Src& source, TableCursor& cur, Bg& bgpos) {
    TableCursor cursor = cur;
    Bg bg = bgpos;
    Src src = source;
    const Chunk k = c;  // the stores below cannot then be taken to change it
    for (int32_t j = 0; j < m; ++j) {
      const TablePos tp = cursor.at(src());
      const int32_t a = lerp(k.t0, tp);
      k.v0[j] = a;
      k.dv[j] = lerp(k.t1, tp) - a;
      k.bgw[j] = mul32(present ? bg.next_present() : bg.next(), k.srweight);
    }
    cur = cursor;
    bgpos = bg;
    source = src;
  }

  // Breakpoints out of order, or far past the last one: the crossfade's
  // 64-bit product and its 32-bit sum may wrap.
  template <class Step, class Bg>
  void wide_run(int32_t k, int32_t stage, int64_t off, Step& step, Bg& bg) {
    const Lerp* t0 = tab_[stage];
    const Lerp* t1 = tab_[stage + 1];
    const FixedDiv xdiv(sampstdif[stage]);
    int16_t* out = r_.dry();
    for (int32_t j = 0; j < k; ++j, ++off) {
      const TablePos tp = cursor_.at(step());
      const int32_t v0 = lerp(t0, tp);
      const int32_t v1 = lerp(t1, tp);
      out[j] = mix(wrap32(v0 + xdiv(int64_t{v1 - v0} * off)), bg.next());
    }
  }

  R& r_;
  int32_t set_ = 0, size_ = 0, stages_ = 0;  // the note's wavetable set, its table size, numtb
  double amp_ = 0;                           // ampfac, the note's level
  int64_t toneend_ = 0;                      // the first sample without tone
  int32_t notepos_ = 0;                      // the next sample of the note
  TableCursor cursor_{0};
  Lerp tab_[VOX_STAGES][VOX_TABLE_MAX];
  int32_t quad_[VOX_STAGES - 1][VOX_TABLE_MAX][4];
};

template <class V, class R>
int32_t wrtnote(int32_t n, R& r) {
  return Note<V, R>(r).play(n);
}

}  // namespace vox
