// The echo's lane groups, for one lane width L (see echolanes.h for why they
// are exact). Included by one source file per width, each compiled for its
// own instruction set: this header holds templates only, and each width's L
// lives in an unnamed namespace, so that no function compiled for a wider
// set can stand in for one of the baseline build.
#pragma once

#include <cstdint>

#include "echolanes.h"

namespace vox::echokernel {

// The groups of each width, each in its own source file: mixes groups from
// `from` on and returns the first sample not mixed (see groups() below).
int32_t run2(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap);
int32_t run4(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap);
int32_t run8(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap);

// Mixes groups of L::W samples from `from` on while a whole group fits before
// `to`; the first nbuf taps read the output, the others the tail (tailzero:
// past its end). Every tap of delay above 0 among the first nbuf is at least
// L::W. Returns the first sample not mixed.
template <class L, bool Note, bool Wrap>
int32_t groups(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero) {
  using D = typename L::D;
  D gain[kEchoLaneTaps];
  D keep[kEchoLaneTaps];
  for (int32_t t = 0; t < r.taps; ++t) {
    gain[t] = L::set1(r.gain[t]);
    keep[t] = L::set1(r.keep[t]);
  }
  // The mix is truncated in double when it cannot leave the 16-bit range,
  // else truncated in 32-bit lanes and cut to its low 16 bits.
  const auto settle = [](D v) { return Wrap ? L::wrap(v) : L::trunc(v); };
  int32_t p = from;
  for (; p + L::W <= to; p += L::W) {
    D y = L::load(r.out + p);
    for (int32_t t = 0; t < nbuf; ++t) {
      const int32_t d = r.del[t];
      const D z = d > 0 ? L::load(r.out + p - d) : d == 0 ? y : L::zero();
      const D zg = Note ? L::trunc(L::mul(z, gain[t])) : L::mul(z, gain[t]);
      y = settle(L::add(L::mul(y, keep[t]), zg));
    }
    if (nbuf < r.taps) {
      const D z = tailzero ? L::zero() : L::load(r.tail + p);
      for (int32_t t = nbuf; t < r.taps; ++t) y = settle(L::add(L::mul(y, keep[t]), L::mul(z, gain[t])));
    }
    L::store(r.out + p, y);
  }
  return p;
}

// groups() in the form and range that the run asks for.
template <class L>
int32_t run(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap) {
  if (r.note)
    return wrap ? groups<L, true, true>(r, from, to, nbuf, tailzero) : groups<L, true, false>(r, from, to, nbuf, tailzero);
  return wrap ? groups<L, false, true>(r, from, to, nbuf, tailzero) : groups<L, false, false>(r, from, to, nbuf, tailzero);
}

}  // namespace vox::echokernel
