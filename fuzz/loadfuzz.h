// SPDX-License-Identifier: MIT
// The loader fuzz target shared by the three libraries: the score, bank and
// background files come from the fuzz input (written to memory files), with
// the caption buffers, the background buffer, the offset, the layout and the
// trace switch as a host could hand them in. What differs between the
// libraries comes from their traits (library.h); Ex makes the calls through
// the library's exports (see load.cpp).
//
// The input decodes as fuzzinput.h describes (decodeload), in the Windows
// replay host too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzzhost.h"
#include "fuzzinput.h"
#include "library.h"
#include "refload.h"

namespace fuzzhost {

using fuzzinput::kStreamMax;

// The score's codes are only looked up in a library that reads a score,
// hence the templates below.
template <class T = Traits>
LoadResults results() {
  if constexpr (T::score == vox::Score::file)
    return {T::load_codes, T::score_codes};
  else
    return {T::load_codes, std::nullopt};
}

// A score's event bytes that the loader takes.
inline bool validevent(int32_t e) {
  return e == VOX_EVENT_END_OF_SCORE || (e >= VOX_EVENT_CAPTION && e <= VOX_EVENT_NOTE(VOX_MAX_SEGMENTS));
}

// The result of an invalid event byte (or of the end of the file, -1, where
// one is expected).
template <class T = Traits>
bool invalidresult(int32_t r) {
  if constexpr (T::score == vox::Score::file)
    for (int32_t e = -1; e <= 255; ++e)
      if (!validevent(e) && T::score_codes.invalid(e) == r) return true;
  return false;
}

template <class T = Traits>
bool openfailure(int32_t r) {
  const vox::LoadCodes& c = T::load_codes;
  if constexpr (T::score == vox::Score::file)
    if (r == T::score_codes.open) return true;
  return r == c.bankopen || r == c.sropen;
}

inline bool bankfailure(int32_t r) {
  const vox::LoadCodes& c = Traits::load_codes;
  return r == c.toofew || r == c.toomany || r == c.badlayout || r == c.toolong;
}

// Any result the loader may give: a failure, a stream length with room for
// its end-of-score entry (score files), or 0 (blockvox).
template <class T = Traits>
bool isresult(int32_t r) {
  if (openfailure(r) || r == T::load_codes.srshort || bankfailure(r) || invalidresult(r)) return true;
  if constexpr (T::score == vox::Score::file)
    return r == T::score_codes.streamfull || (r >= 0 && r <= kStreamMax);
  else
    return r == 0;
}

inline bool tailcleared() {
  const std::span<int16_t> t = tail();
  return std::all_of(t.begin(), t.end(), [](int16_t v) { return v == 0; });
}

// numtb, tblsize and wtb, byte for byte.
inline std::vector<uint8_t> bankstate() {
  std::vector<uint8_t> v(sizeof numtb + sizeof tblsize + sizeof wtb);
  std::memcpy(v.data(), &numtb, sizeof numtb);
  std::memcpy(v.data() + sizeof numtb, tblsize, sizeof tblsize);
  std::memcpy(v.data() + sizeof numtb + sizeof tblsize, wtb, sizeof wtb);
  return v;
}

// The loader's state as it stands.
inline LoadState loadstate(const Guarded<uint8_t>& srbuf, const Guarded<char>& captext, const Guarded<int32_t>& cappos) {
  LoadState st;
  st.numtb = numtb;
  std::memcpy(st.tblsize, tblsize, sizeof tblsize);
  std::memcpy(st.wtb, wtb, sizeof wtb);
  st.srlen = srlen;
  st.tdata = stream();
  st.srdata = srbuf.copy();
  st.captext = captext.copy();
  st.cappos = cappos.copy();
  return st;
}

template <class Ex>
int loadfuzz(const uint8_t* data, size_t size) {
  static MemFile scorefile("score"), bankfile("bank"), srfile("background");
  const fuzzinput::LoadInput d = fuzzinput::decodeload(data, size);
  reset();

  const int32_t banklayout = d.banklayout, tracepos = d.tracepos, layoutsets = d.layoutsets;
  const int32_t scoreoffset = d.scoreoffset, samprate = d.samprate, envtype = d.envtype, hostpos = d.hostpos;
  const std::vector<uint8_t>& score = d.score;
  const std::vector<uint8_t>& bank = d.bank;
  const std::vector<uint8_t>& background = d.background;
  const size_t srfilelen = background.size();

  scorefile.set(score);
  bankfile.set(bank);
  srfile.set(background);
  const uint8_t scorekind = d.scorekind(), bankkind = d.bankkind(), srkind = d.srkind();
  const bool scoreok = fuzzinput::LoadInput::opens(scorekind);
  const bool srok = fuzzinput::LoadInput::opens(srkind);

  // The host's buffers, as large as the interface asks and no larger: the
  // background's data bytes, one caption byte per score byte from the offset
  // on, one caption position per two such bytes.
  const size_t srbytes = srok && srfilelen > 44 ? srfilelen - 44 : 0;
  const size_t start = scoreoffset < 0 ? 0 : std::min(static_cast<size_t>(scoreoffset), score.size());
  const size_t capbytes = scoreok ? score.size() - start : 0;
  Guarded<uint8_t> srbuf(srbytes);
  Guarded<char> captext(capbytes);
  Guarded<int32_t> cappos(capbytes / 2);

  if (d.setslayout() && banklayout >= 0 && banklayout <= 4) freqdim[banklayout] = layoutsets;
  datapos = hostpos;
  vox::srcnt = hostpos & 0x3FF;
  srlen = 12345;
  std::fill(tail().begin(), tail().end(), int16_t{7});
  const int32_t srcntbefore = vox::srcnt;
  char msgbefore[32];
  std::memcpy(msgbefore, msg, sizeof msg);
  const int fdbefore = lowestfreefd();
  const std::vector<uint8_t> bankbefore = bankstate();
  const std::vector<int32_t> streambefore = stream();
  LoadState model = loadstate(srbuf, captext, cappos);
  const bool layoutok = banklayout >= 0 && banklayout <= 4;
  const LoadCase lc{kScoreFile, scoreok, fuzzinput::LoadInput::opens(bankkind), srok, &score, &bank, &background,
                    scoreoffset, banklayout, layoutok ? freqdim[banklayout] : 0};
  const int32_t want = refload(model, lc, results());

  const int32_t r = Ex::load(pickpath(scorekind, scorefile), pickpath(bankkind, bankfile),
                              pickpath(srkind, srfile), scoreoffset, captext.data(), cappos.data(), srbuf.data(),
                              banklayout, tracepos);

  FUZZ_CHECK(lowestfreefd() == fdbefore, lowestfreefd(), fdbefore);
  srbuf.check("srdata guard");
  captext.check("captext guard");
  cappos.check("cappos guard");
  FUZZ_CHECK(isresult(r), static_cast<long>(r));
  FUZZ_CHECK(r == want, static_cast<long>(r), static_cast<long>(want));
  FUZZ_CHECK(loadstate(srbuf, captext, cappos) == model);
  FUZZ_CHECK(datapos == hostpos, datapos, hostpos);
  FUZZ_CHECK(vox::srcnt == srcntbefore, vox::srcnt, srcntbefore);
  FUZZ_CHECK(tailcleared());
  if (Traits::load_texts.intomsg)
    FUZZ_CHECK(std::memchr(msg, 0, sizeof msg) != nullptr);
  else
    FUZZ_CHECK(std::memcmp(msg, msgbefore, sizeof msg) == 0);
  // The background length: untouched when a file did not open, the byte
  // count when the recording is too short, else the samples.
  if (openfailure(r)) {
    FUZZ_CHECK(srlen == 12345, srlen);
  } else if (srok) {
    const int32_t count = static_cast<int32_t>(srfilelen) - 44;
    if (count < 1000)
      FUZZ_CHECK(srlen == count && r == Traits::load_codes.srshort, srlen, r);
    else
      FUZZ_CHECK(srlen == count / 2, srlen, count);
  }
  // A stream length names its end-of-score entry (in scorevox, 2100 to 2900
  // may also be an invalid event byte).
  // What a failure leaves alone: everything that the steps after it would
  // have read (the background first, then the bank, then the score).
  if (openfailure(r) || r == Traits::load_codes.srshort) FUZZ_CHECK(bankstate() == bankbefore, static_cast<long>(r));
  if (openfailure(r) || r == Traits::load_codes.srshort || bankfailure(r))
    FUZZ_CHECK(stream() == streambefore, static_cast<long>(r));
  if (kScoreFile && r >= 0 && r <= kStreamMax)
    FUZZ_CHECK(events()[static_cast<size_t>(r)] == VOX_EVENT_END_OF_SCORE || invalidresult(r), static_cast<long>(r));

  // Play what was loaded: a few calls from the start of the stream.
  if (d.renders() && r >= 0 && r <= kStreamMax && srlen > 0 && srlen <= static_cast<int32_t>(srbytes / 2)) {
    const int16_t* sr = reinterpret_cast<const int16_t*>(srbuf.data());
    for (int call = 0; call < fuzzinput::kAfterLoadCalls; ++call) {
      Guarded<int16_t> out(fuzzinput::kAfterLoadBytes / 2);
      const int32_t rr = Ex::render(call == 0, out.data(), fuzzinput::kAfterLoadBytes, sr, samprate, envtype);
      out.check("sampdata guard");
      srbuf.check("srdata guard");
      FUZZ_CHECK(rr >= -990 && rr <= fuzzinput::kAfterLoadBytes / 2, static_cast<long>(rr));
      if (rr < 0) break;
    }
  }
  return 0;
}

}  // namespace fuzzhost
