// SPDX-License-Identifier: MIT
// How the engine fuzz targets read their input: the byte layouts of the
// loader and renderer inputs, decoded into plain values. Kept free of the
// sanitizers and of POSIX so that the Windows replay host
// (tests/crosscheck/replay.cpp) decodes every corpus input exactly as the
// targets do. Every input decodes: past its end every field reads 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "voxdefs.h"

namespace fuzzinput {

// Reads the input front to back, little-endian.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t u8() { return i_ < n_ ? p_[i_++] : 0; }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint16_t u16() {
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | u8() << 8);
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | uint32_t{u16()} << 16;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // A float from 16 bits placed high: every class of value (zero, denormal,
  // normal, infinite, NaN) of either sign is reachable, and 0x3F00 is 0.5.
  float f16() {
    const uint32_t bits = uint32_t{u16()} << 16;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // Up to count bytes from here on.
  std::vector<uint8_t> bytes(size_t count) {
    const size_t take = count < n_ - i_ ? count : n_ - i_;
    std::vector<uint8_t> v(p_ + i_, p_ + i_ + take);
    i_ += take;
    return v;
  }
  std::vector<uint8_t> rest() { return bytes(n_ - i_); }
  size_t left() const { return n_ - i_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
};

// pattern[i % size], or 0 for an empty pattern.
inline uint8_t cycle(const std::vector<uint8_t>& pattern, size_t i) {
  return pattern.empty() ? 0 : pattern[i % pattern.size()];
}

// A little-endian 16-bit word of the pattern from byte i on.
inline int16_t cycle16(const std::vector<uint8_t>& pattern, size_t i) {
  return static_cast<int16_t>(cycle(pattern, i) | cycle(pattern, i + 1) << 8);
}

// The loader input (little-endian; missing bytes read 0):
//   u8  flags: bits 0-1, 2-3, 4-5 how the score, bank and background paths
//       are given (0 or 3 the file, 1 a missing file, 2 a directory); bit 6
//       the host sets freqdim[banklayout] first; bit 7 render after the load
//   i8  banklayout, i16 tracepos, i8 freqdim value, i16 scoreoffset
//   u16 background file length (header included), u16 score file length,
//   u16 bank file length, u8 sample rate for the render (100 + 50 n),
//   u8 envelope type, i16 datapos that the host has left
//   then the score bytes, the bank bytes, and a pattern cycled into the
//   background file
struct LoadInput {
  uint8_t flags = 0;
  int32_t banklayout = 0, tracepos = 0, layoutsets = 0, scoreoffset = 0;
  int32_t samprate = 0, envtype = 0, hostpos = 0;
  std::vector<uint8_t> score, bank, background;

  uint8_t scorekind() const { return flags & 3; }
  uint8_t bankkind() const { return (flags >> 2) & 3; }
  uint8_t srkind() const { return (flags >> 4) & 3; }
  static bool opens(uint8_t kind) { return kind == 0 || kind == 3; }
  bool setslayout() const { return (flags & 64) != 0; }
  bool renders() const { return (flags & 128) != 0; }
};

inline LoadInput decodeload(const uint8_t* data, size_t size) {
  Input in(data, size);
  LoadInput d;
  d.flags = in.u8();
  d.banklayout = in.i8();
  d.tracepos = in.i16();
  d.layoutsets = in.i8();
  d.scoreoffset = in.i16();
  const size_t srfilelen = in.u16();
  const size_t scorelen = in.u16();
  const size_t banklen = in.u16();
  d.samprate = 100 + 50 * in.u8();
  d.envtype = in.u8() % 5;
  d.hostpos = in.i16();
  d.score = in.bytes(scorelen);
  d.bank = in.bytes(banklen);
  const std::vector<uint8_t> pattern = in.rest();
  d.background.resize(srfilelen);
  for (size_t i = 0; i < srfilelen; ++i) d.background[i] = cycle(pattern, i);
  return d;
}

// The renderer input (little-endian; missing bytes read 0):
//   state   i8 numtb, i16 srlen, u8 flags (bit 0 null srdata, bit 1 stream
//           words zero-extended, bit 2 block ends with 139 instead of 149),
//           12 x i8 tblsize, i16 word that fills tdata after the given words,
//           u8 number of calls (1 + n % 4)
//   calls   per call: i8 restart, i16 startpos, i8 srreset, i16 bufbytes
//           (times 4 with flag bit 5, so up to 65535 samples), i32 samprate,
//           i8 envtype, i16 srweight, i16 transnum, i16 transden, i8 numecho
//           (-8..8 as n % 9), u8 flags (bit 0 null echodel, bit 1 null
//           echogain, bit 2 null sampdata, bit 3 the host sets datapos to
//           startpos, bit 4 null blkdata, bit 5 bufbytes times 4, bit 6
//           replay the call), i8 tracepos, u8 host rounding mode; then for
//           each of the numecho taps i16 delay and a 16-bit gain (the high
//           half of a float)
//   stream  u16 word count, then the words (i16)
//   rest    pattern cycled into wtb and the background recording
struct CallArgs {
  int32_t restart, startpos, srreset, bufbytes, samprate, envtype, srweight, transnum, transden, numecho;
  uint8_t flags;
  int32_t tracepos;
  uint8_t round;
  std::vector<int16_t> delays;
  std::vector<float> gains;
};

inline CallArgs readcall(Input& in) {
  CallArgs c{};
  c.restart = in.i8();
  c.startpos = in.i16();
  c.srreset = in.i8();
  c.bufbytes = in.i16();
  c.samprate = in.i32();
  c.envtype = in.i8();
  c.srweight = in.i16();
  c.transnum = in.i16();
  c.transden = in.i16();
  c.numecho = in.i8() % 9;
  c.flags = in.u8();
  if ((c.flags & 32) != 0) c.bufbytes *= 4;
  c.tracepos = in.i8();
  c.round = in.u8();
  for (int32_t t = 0; t < c.numecho; ++t) {
    c.delays.push_back(in.i16());
    c.gains.push_back(in.f16());
  }
  return c;
}

struct RenderInput {
  int32_t numtb = 0, srlen = 0;
  uint8_t flags = 0;
  int32_t tblsize[12] = {};
  int16_t filler = 0;
  std::vector<CallArgs> calls;
  std::vector<int32_t> words;
  std::vector<uint8_t> pattern;

  bool nullsr() const { return (flags & 1) != 0; }
  int16_t blockend() const { return (flags & 4) != 0 ? VOX_EVENT_END_OF_SCORE : VOX_EVENT_END_OF_PHRASE; }
  // Sample i of the background recording and word i of the bank.
  int16_t srsample(size_t i) const { return cycle16(pattern, 2 * i + 7); }
  int16_t bankword(size_t i) const { return cycle16(pattern, 2 * i); }
};

inline RenderInput decoderender(const uint8_t* data, size_t size) {
  Input in(data, size);
  RenderInput d;
  d.numtb = in.i8();
  d.srlen = in.i16();
  d.flags = in.u8();
  for (int32_t& t : d.tblsize) t = in.i8();
  d.filler = in.i16();
  const int ncalls = 1 + in.u8() % 4;
  for (int k = 0; k < ncalls; ++k) d.calls.push_back(readcall(in));
  const size_t nwords = in.u16();
  for (size_t i = 0; i < nwords && in.left() >= 2; ++i) {
    const int16_t w = in.i16();
    d.words.push_back((d.flags & 2) != 0 ? int32_t{static_cast<uint16_t>(w)} : int32_t{w});
  }
  d.pattern = in.rest();
  return d;
}

// Frames a block as the renderer reads it and makes it end the way the
// interface asks: an event cut off by the end of the words is completed with
// zero operands, and the end code follows.
inline std::vector<int16_t> frameblock(const std::vector<int32_t>& words, int16_t endcode) {
  std::vector<int16_t> w(words.begin(), words.end());
  size_t i = 0;
  while (i < w.size()) {
    const int32_t code = w[i];
    if (code == VOX_EVENT_END_OF_PHRASE || code == VOX_EVENT_END_OF_SCORE) return w;
    size_t len = 2;
    if (code == VOX_EVENT_CAPTION)
      len = 1;
    else if (code >= VOX_EVENT_NOTE(1) && code <= VOX_EVENT_NOTE(VOX_MAX_SEGMENTS))
      len = 3 * static_cast<size_t>(code - VOX_EVENT_REST) + 1;
    i += len;
  }
  w.resize(i, 0);
  w.push_back(endcode);
  return w;
}

// The longest stream a score can give: its last event may end a few entries
// past the position limit.
inline constexpr int32_t kStreamMax = VOX_STREAM_LIMIT + 5;

// What a loader target plays after a load that asks for it (flag bit 7), on
// a result from 0 to kStreamMax with a background in the host's buffer:
// three calls of kAfterLoadBytes bytes each with srweight 5, scorevox with
// two echo taps and a transposition of 3/2, dryvox with the same
// transposition and the background restarted on the first call, blockvox
// with the two blocks below (sets 0..10, two segments each with a glide; the
// second call plays the upper sets) and the same taps.
inline constexpr int kAfterLoadCalls = 3;
inline constexpr int32_t kAfterLoadBytes = 2048;
inline constexpr int16_t kAfterLoadDelays[2] = {40, 25};
inline constexpr float kAfterLoadGains[2] = {0.5f, 0.25f};
inline constexpr int16_t kAfterLoadLowSets[] = {152, 900, 440, 5, 3, 660, 5, 152, 501, 220, 4, 2, 110, 4,
                                                152, 302, 880, 3, 3, 440, 3, 152, 903, 55, 2, 2, 70, 2,
                                                152, 904, 1000, 2, 2, 20, 2, 152, 905, 300, 2, 2, 330, 2, 149};
inline constexpr int16_t kAfterLoadHighSets[] = {152, 906, 440, 5, 3, 660, 5, 152, 507, 220, 4, 2, 110, 4,
                                                 152, 308, 880, 3, 3, 440, 3, 152, 909, 55, 2, 2, 70, 2,
                                                 152, 910, 1000, 2, 2, 20, 2, 150, 3, 149};

}  // namespace fuzzinput
