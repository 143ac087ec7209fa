// SPDX-License-Identifier: MIT
// The renderer fuzz target shared by the three libraries: a fuzzed engine
// state (bank, stage count, table sizes, background, score stream or block,
// stream position) and several renderer calls in a row with fuzzed arguments,
// every host buffer exact-sized and guarded. Each call is checked against
// the plain renderer of refrender.h and, on request, replayed. What differs
// between the libraries comes from their traits (library.h); Ex makes the
// call through the library's export (see render.cpp).
//
// The input decodes as fuzzinput.h describes (decoderender), in the
// Windows replay host too.
#pragma once

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "../core/echolanes.h"
#include "../core/tonelanes.h"
#include "../core/tonemix.h"
#include "fuzzhost.h"
#include "fuzzinput.h"
#include "library.h"
#include "refrender.h"

namespace fuzzhost {

using fuzzinput::CallArgs;

// The host's buffers of one call.
struct Call {
  const CallArgs* c;
  const int16_t* block;
  int16_t* out;
  const int16_t* sr;
  const int16_t* del;
  const float* gain;
};

// The library's renderer, as the plain renderer models it.
inline constexpr RefLib kRefLib{.tenths = Traits::pitch == vox::Pitch::tenths,
                                .transpose = Traits::transposes,
                                .block = kBlock,
                                .clear = static_cast<int>(Traits::clear),
                                .tailsize = decltype(Traits::tail())::extent,
                                .srreset = Traits::srreset};

// A call that the diagnostics switch may end at its first playable event.
inline bool earlyend(int32_t tracepos) {
  return Traits::early_end.has_value() && tracepos == Traits::early_end->tracepos;
}

inline bool isresult(int32_t r, int32_t cap, int32_t tracepos) {
  if (r >= 0) return r <= cap;
  if (r == VOX_END_OF_SCORE || r == VOX_BAD_PARAMS || r == VOX_UNPLAYABLE_SET) return true;
  if (earlyend(tracepos) && r == Traits::early_end->code) return true;
  return r <= VOX_SET_TOO_HIGH(11) && r >= VOX_SET_TOO_HIGH(99) && r % 10 == 0;
}

// The engine state that a renderer call reads and writes, for the plain
// renderer.
inline RefState refstate(const std::vector<int16_t>* block) {
  RefState st;
  if (block != nullptr)
    st.stream.assign(block->begin(), block->end());
  else
    st.stream = stream();
  st.datapos = datapos;
  st.srcnt = vox::srcnt;
  st.tail.assign(tail().begin(), tail().end());
  std::copy(std::begin(sampsttbl), std::end(sampsttbl), st.sampsttbl);
  std::copy(std::begin(sampstdif), std::end(sampstdif), st.sampstdif);
  for (int i = 0; i < 20; ++i) {
    st.freq[i] = static_cast<double>(freq[i]);
    st.dur[i] = dur[i];
    st.trans[i] = trans[i];
    st.sampstdur[i] = sampstdur[i];
    st.sampsttr[i] = sampsttr[i];
  }
  return st;
}

// The lanes that an input plays with, from a hash of its bytes, so that an
// input always takes the same ones: the widest, the tone's AVX2 groups with
// the echo's fours, pairs, or one sample at a time (where the processor has
// them). Every choice gives the same samples; the sanitizers see them all.
inline void chooselanes(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  const uint32_t k = h >> 30;
  vox::tone_avx512_allowed = k != 1;
  vox::lanes_allowed = k == 2 ? vox::Lanes::two : k == 3 ? vox::Lanes::one : vox::Lanes::eight;
  vox::echo_lanes_allowed = k == 0   ? vox::EchoLanes::eight
                            : k == 1 ? vox::EchoLanes::four
                            : k == 2 ? vox::EchoLanes::two
                                     : vox::EchoLanes::off;
}

template <class Ex>
int renderfuzz(const uint8_t* data, size_t size) {
  const fuzzinput::RenderInput d = fuzzinput::decoderender(data, size);
  reset();
  chooselanes(data, size);

  numtb = d.numtb;
  srlen = d.srlen;
  std::copy(std::begin(d.tblsize), std::end(d.tblsize), tblsize);
  int16_t* bank = &wtb[0][0][0];
  for (size_t i = 0; i < sizeof wtb / 2; ++i) bank[i] = d.bankword(i);

  // The background buffer holds srlen samples, as the loader left it.
  const bool nullsr = d.nullsr();
  Guarded<int16_t> srbuf(srlen > 0 ? static_cast<size_t>(srlen) : 0);
  for (size_t i = 0; i < srbuf.size(); ++i)
    srbuf[i] = d.srsample(i);
  const std::vector<int16_t> srcopy = srbuf.copy();

  // The stream: tdata, or the host's block.
  std::optional<Guarded<int16_t>> block;
  std::vector<int16_t> blockcopy;
  if constexpr (kBlock) {
    const std::vector<int16_t> w = fuzzinput::frameblock(d.words, d.blockend());
    block.emplace(w.size());
    std::copy(w.begin(), w.end(), block->data());
    blockcopy = w;
  } else {
    const std::span<int32_t> tdata = events();
    std::fill(tdata.begin(), tdata.end(), d.filler);
    std::copy_n(d.words.begin(), std::min(d.words.size(), tdata.size()), tdata.begin());
  }

  for (const CallArgs& c : d.calls) {
    Guarded<int16_t> out(samplesof(c.bufbytes));
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(0x5A5A + i);
    const std::vector<int16_t> before = out.copy();
    Guarded<int16_t> del(c.delays.size());
    Guarded<float> gain(c.gains.size());
    std::copy(c.delays.begin(), c.delays.end(), del.data());
    std::copy(c.gains.begin(), c.gains.end(), gain.data());
    if (!kBlock && (c.flags & 8) != 0) datapos = c.startpos;

    const int32_t posbefore = datapos;
    const int32_t cap = c.bufbytes / 2;
    const bool nullout = (c.flags & 4) != 0;
    const bool echo = kEcho && c.numecho > 0 && (c.flags & 3) == 0;
    Call call{};
    call.c = &c;
    call.block = block && (c.flags & 16) == 0 ? block->data() : nullptr;
    call.out = nullout ? nullptr : out.data();
    call.sr = nullsr ? nullptr : srbuf.data();
    call.del = (c.flags & 1) != 0 ? nullptr : del.data();
    call.gain = (c.flags & 2) != 0 ? nullptr : gain.data();

    // What a call may depend on besides its arguments and the loaded data.
    const bool replay = (c.flags & 64) != 0;
    const int32_t srcntbefore = vox::srcnt;
    const std::vector<int16_t> tailbefore(tail().begin(), tail().end());
    const std::vector<int32_t> stagesbefore(std::begin(sampsttbl), std::end(sampsttbl));

    // The plain renderer on copies of the engine state.
    RefState ref = refstate(block ? &blockcopy : nullptr);
    std::vector<int16_t> refout = before;
    const RefBank refbank{wtb, tblsize, numtb, nullsr ? nullptr : srbuf.data(), srlen};
    const RefCall refcall{c.restart, c.startpos, c.srreset, c.bufbytes, c.samprate, c.envtype, c.srweight,
                          c.transnum, c.transden, c.numecho, c.tracepos, call.del, call.gain};
    int32_t refresult = 0;
    const bool compare = !nullout && (!kBlock || call.block != nullptr) &&
                         RefRenderer(kRefLib, refbank, ref, refout, refcall).run(refresult);

    const int round = hostround(c.round);
    std::fesetround(round);
    const int32_t r = Ex::render(call);
    const int roundafter = std::fegetround();
    std::fesetround(FE_TONEAREST);
    FUZZ_CHECK(roundafter == round, roundafter, round);

    out.check("sampdata guard");
    srbuf.check("srdata guard");
    del.check("echodel guard");
    gain.check("echogain guard");
    FUZZ_CHECK(srbuf.same(srcopy));
    if (block) {
      block->check("blkdata guard");
      FUZZ_CHECK(block->same(blockcopy));
    }
    FUZZ_CHECK(isresult(r, std::max(cap, 0), c.tracepos), static_cast<long>(r), cap);
    if (r == -2) {
      // Refused parameters change nothing.
      FUZZ_CHECK(out.same(before));
      FUZZ_CHECK(datapos == posbefore, datapos, posbefore);
    }
    if (r >= 0 && !nullout) {
      // Past the samples of the result the buffer is cleared (blockvox, and
      // scorevox with echo) or holds what the host left there.
      const bool cleared = Traits::clear == vox::Clear::always || (Traits::clear == vox::Clear::with_echo && echo);
      for (size_t i = static_cast<size_t>(r); i < out.size(); ++i)
        FUZZ_CHECK(out[i] == (cleared ? 0 : before[i]), static_cast<long>(i), out[i]);
    }
    FUZZ_CHECK(vox::srcnt >= 0 && (srlen <= 0 || vox::srcnt < srlen || vox::srcnt == 0), vox::srcnt, srlen);

    if (compare) {
      FUZZ_CHECK(r == refresult, static_cast<long>(r), static_cast<long>(refresult));
      for (size_t i = 0; i < out.size(); ++i) FUZZ_CHECK(out[i] == refout[i], static_cast<long>(i), out[i] - refout[i]);
      const RefState now = refstate(block ? &blockcopy : nullptr);
      FUZZ_CHECK(now.datapos == ref.datapos && now.srcnt == ref.srcnt, now.datapos, ref.datapos);
      FUZZ_CHECK(now.tail == ref.tail);
      FUZZ_CHECK(std::equal(now.sampsttbl, now.sampsttbl + 8, ref.sampsttbl));
      FUZZ_CHECK(std::equal(now.sampstdif, now.sampstdif + 8, ref.sampstdif));
      FUZZ_CHECK(std::equal(now.freq, now.freq + 20, ref.freq));
      FUZZ_CHECK(std::equal(now.dur, now.dur + 20, ref.dur) && std::equal(now.trans, now.trans + 20, ref.trans));
      FUZZ_CHECK(std::equal(now.sampstdur, now.sampstdur + 20, ref.sampstdur));
      FUZZ_CHECK(std::equal(now.sampsttr, now.sampsttr + 20, ref.sampsttr));
    }

    if (replay) {
      // The same call again from the same stream position, background
      // position, tail and stage breakpoints, with the last note's tables
      // scrambled (no call may rely on them): the same samples, result and
      // positions.
      const std::vector<int16_t> first = out.copy();
      const int32_t pos = datapos, bg = vox::srcnt;
      const std::vector<int16_t> tailafter(tail().begin(), tail().end());
      datapos = posbefore;
      vox::srcnt = srcntbefore;
      std::copy(tailbefore.begin(), tailbefore.end(), tail().begin());
      std::copy(stagesbefore.begin(), stagesbefore.end(), sampsttbl);
      for (int i = 0; i < 20; ++i) {
        freq[i] = static_cast<Traits::Freq>(9000 - 77 * i);
        dur[i] = trans[i] = sampstdur[i] = sampsttr[i] = -1000 + 333 * i;
      }
      std::fill(std::begin(sampstdif), std::end(sampstdif), 12345);
      Guarded<int16_t> again(out.size());
      std::copy(before.begin(), before.end(), again.data());
      call.out = nullout ? nullptr : again.data();
      std::fesetround(round);
      const int32_t r2 = Ex::render(call);
      std::fesetround(FE_TONEAREST);
      again.check("sampdata guard");
      FUZZ_CHECK(r2 == r, static_cast<long>(r2), static_cast<long>(r));
      FUZZ_CHECK(again.same(first));
      FUZZ_CHECK(datapos == pos && vox::srcnt == bg, datapos, pos);
      FUZZ_CHECK(std::equal(tailafter.begin(), tailafter.end(), tail().begin()));
    }
  }
  return 0;
}

}  // namespace fuzzhost
