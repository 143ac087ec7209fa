// SPDX-License-Identifier: MIT
// The block renderer that the three libraries share: call set-up, the event
// loop over the score stream, rests, and the sample writer (dry() and
// commit(), which write runs of samples and apply the echo to them). A
// library's traits type V (see variant.h) says what differs: where the stream
// comes from, whether the buffer is cleared, the echo tail, the early end and
// its trace texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "arith.h"
#include "background.h"
#include "echo.h"
#include "engine.h"
#include "notesynth.h"
#include "variant.h"

namespace vox {

// The score stream of a score-file library: tdata, read only inside its
// entries.
struct TdataStream {
  const int32_t* words;
  bool has(int64_t pos, int64_t count) const { return pos >= 0 && pos + count <= VOX_STREAM_SIZE; }
  int32_t operator[](int32_t pos) const { return words[pos]; }
};

// The host's block of 16-bit words, widened with their sign. Its length is
// unknown: it must hold an end of phrase or an end of score.
struct BlockStream {
  const int16_t* words;
  bool has(int64_t, int64_t) const { return true; }
  int32_t operator[](int32_t pos) const { return words[pos]; }
};

template <class V>
auto streamof(const RenderArgs& a) {
  if constexpr (V::score == Score::block)
    return BlockStream{a.blkdata};
  else
    return TdataStream{V::events().data()};
}

template <class V>
class Renderer {
 public:
  explicit Renderer(const RenderArgs& a)
      : samprate(a.samprate),
        envtype(a.envtype),
        srweight(a.srweight),
        divisor(add32(a.srweight, 10)),
        trace(a.tracepos),
        args_(a),
        stream_{streamof<V>(a)},
        sampdata_(a.sampdata),
        sampcap_(a.bufbytes / 2),
        srdata_(a.srdata),
        echo_(a.numecho, a.echodel, a.echogain, V::tail()),
        bg_{srlen > 0 ? a.srdata : nullptr, srlen, 0} {
    const auto num = static_cast<int16_t>(a.transnum);
    const auto den = static_cast<int16_t>(a.transden);
    transnum = den == 0 ? 1 : num;
    transden = den == 0 ? 1 : den;
  }

  int32_t run() {
    V::on_setup(args_, echo_.totdel());
    // The buffer is cleared whole. Every sample before the write position
    // is written before anything reads it, and none after it is read, so
    // that only the samples left after the call need clearing; while trace
    // texts come, a host's hook may look at the buffer, and it is cleared
    // first.
    const bool clear = V::clear == Clear::always || (V::clear == Clear::with_echo && echo_.on());
    if (clear && trace != 0) clearfrom(0);
    V::on_cleared(trace);
    if (V::score == Score::block)
      datapos = 0;
    else if (static_cast<int16_t>(args_.restart) != 0)
      datapos = args_.startpos;
    if (V::srreset && static_cast<int16_t>(args_.srreset) != 0) srcnt = 0;
    if (srcnt < 0 || srcnt >= srlen) srcnt = 0;
    setsttbl(envtype, samprate);
    // The background position lives in bg_ during the call.
    bg_.pos = srcnt;
    const int32_t res = events();
    srcnt = bg_.pos;
    if (clear && trace == 0) clearfrom(samppos_);
    return res;
  }

  // What the note synthesiser needs of the call.
  int32_t next() { return stream_[datapos++]; }

  // Samples are produced in runs: the producer writes the values of up to
  // room() samples at dry() (their low 16 bits), reading the background
  // through a copy of bg(), then commit() applies the echo to them in order,
  // shows the per-sample trace texts and advances the positions. Each
  // sample's echo reads only earlier, final samples and the tail, so a run
  // gives the samples that one sample at a time gives. While diagnostics are
  // on, runs are one sample long so that the texts come in their order.
  int32_t room() const { return trace != 0 ? std::min(sampcap_ - samppos_, 1) : sampcap_ - samppos_; }
  int16_t* dry() const { return sampdata_ + samppos_; }
  const Background& bg() const { return bg_; }

  // True when the buffer is full. bgnext is the background position after
  // the run.
  bool commit(int32_t k, Form form, Part part, int32_t bgnext) {
    if (echo_.on()) echo_.apply(sampdata_, samppos_, samppos_ + k, form);
    if (trace != 0 && form == Form::note) V::on_note_sample(trace, part, samppos_, sampdata_[samppos_], bg_.pos);
    bg_.pos = bgnext;
    samppos_ += k;
    return samppos_ >= sampcap_;
  }

  const int32_t samprate;
  const int32_t envtype;
  const int32_t srweight;
  const int32_t divisor;
  const int32_t trace;
  int32_t transnum = 1;
  int32_t transden = 1;

 private:
  int32_t events() {
    for (;;) {
      if (!stream_.has(datapos, 1)) return VOX_END_OF_SCORE;
      const int32_t code = stream_[datapos];
      V::on_event(trace, code, datapos);
      if (V::score == Score::block && code == VOX_EVENT_CAPTION) {
        ++datapos;
        continue;
      }
      if (code == VOX_EVENT_END_OF_PHRASE) {
        if (echo_.on()) echo_.capture(sampdata_, samppos_, trace);
        ++datapos;
        return samppos_;
      }
      if (code == VOX_EVENT_END_OF_SCORE) return VOX_END_OF_SCORE;
      const int64_t n = int64_t{code} - VOX_EVENT_REST;
      // An event whose operands would run past the stream ends it.
      if (n >= 0 && n <= VOX_MAX_SEGMENTS && !stream_.has(int64_t{datapos} + 1, n == 0 ? 1 : 3 * n))
        return VOX_END_OF_SCORE;
      ++datapos;
      if constexpr (V::early_end.has_value())
        if (trace == V::early_end->tracepos) return V::early_end->code;
      if (n < 0 || n > VOX_MAX_SEGMENTS) {
        ++datapos;  // an unrecognised code takes the word after it along
        continue;
      }
      if (n == 0) {
        if (rest()) return samppos_;
        continue;
      }
      const int32_t res = wrtnote<V>(static_cast<int32_t>(n), *this);
      if (res == kNoteFull) return samppos_;
      if (res != kNoteDone) return res;
    }
  }

  // A rest: the background alone; true when the buffer became full. A run
  // that finds no room left (a buffer of less than one sample) stores
  // nothing.
  bool rest() {
    const int32_t d = stream_[datapos++];
    int32_t count = mul32(samprate, d) / 100;
    while (count > 0) {
      if (trace != 0) V::on_rest_sample(trace, args_.numecho, echo_.on(), samppos_, sampdata_);
      const int32_t k = std::min(count, room());
      if (k <= 0) return true;
      int16_t* out = dry();
      Background b = bg_;
      b.alone(out, k, srweight, divisor);
      if (commit(k, Form::rest, Part::steady, b.pos)) return true;
      count -= k;
    }
    return false;
  }

  void clearfrom(int32_t p) { std::fill(sampdata_ + p, sampdata_ + std::max(sampcap_, p), int16_t{0}); }

  const RenderArgs& args_;
  const decltype(streamof<V>(RenderArgs{})) stream_;
  int16_t* const sampdata_;
  const int32_t sampcap_;
  const int16_t* const srdata_;
  int32_t samppos_ = 0;
  Echo echo_;
  Background bg_;
};

// One renderer call. Parameters that cannot be rendered change nothing.
template <class V>
int32_t render(const RenderArgs& a) {
  if (a.samprate < 1 || a.envtype < 0 || a.envtype > 4 || a.srweight == -10 || a.sampdata == nullptr)
    return VOX_BAD_PARAMS;
  if (V::score == Score::block && a.blkdata == nullptr) return VOX_BAD_PARAMS;
  Renderer<V> r(a);
  return r.run();
}

}  // namespace vox
