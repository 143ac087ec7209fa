// The echo's lane groups, for one lane width L (see echolanes.h for why they
// are exact). Included by one source file per width, each compiled for its
// own instruction set: this header holds templates only, and each width's L
// lives in an unnamed namespace, so that no function compiled for a wider
// set can stand in for one of the baseline build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "echolanes.h"

namespace vox::echokernel {

// The groups of each width, each in its own source file: mixes groups from
// `from` on and returns the first sample not mixed (see run() below).
int32_t run2(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, bool pair);
int32_t run4(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, bool pair);
int32_t run8(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, bool pair);

// Mixes groups of L::W samples from `from` on, U groups at a step, while a
// whole step fits before `to`; the first nbuf taps read the output, the
// others the tail (tailzero: past its end). Every tap of delay above 0 among
// the first nbuf is at least L::W; with U above 1 every one of them is at
// least U x L::W (none is 0 or below), so that the groups of a step read
// none of each other's samples. Returns the first sample not mixed.
template <class L, int32_t U, bool Note, bool Wrap>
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
  const auto tap = [&](D y, D z, int32_t t) {
    const D zg = Note ? L::trunc(L::mul(z, gain[t])) : L::mul(z, gain[t]);
    return settle(L::add(L::mul(y, keep[t]), zg));
  };
  int32_t p = from;
  for (; p + U * L::W <= to; p += U * L::W) {
    D y[static_cast<size_t>(U)];
    for (int32_t u = 0; u < U; ++u) y[u] = L::load(r.out + p + u * L::W);
    for (int32_t t = 0; t < nbuf; ++t) {
      const int32_t d = r.del[t];
      for (int32_t u = 0; u < U; ++u) {
        const int16_t* at = r.out + p + u * L::W - d;
        y[u] = tap(y[u], U > 1 || d > 0 ? L::load(at) : d == 0 ? y[u] : L::zero(), t);
      }
    }
    for (int32_t u = 0; u < U && nbuf < r.taps; ++u) {
      const D z = tailzero ? L::zero() : L::load(r.tail + p + u * L::W);
      for (int32_t t = nbuf; t < r.taps; ++t) y[u] = settle(L::add(L::mul(y[u], keep[t]), L::mul(z, gain[t])));
    }
    for (int32_t u = 0; u < U; ++u) L::store(r.out + p + u * L::W, y[u]);
  }
  return p;
}

// groups() in the form and range that the run asks for.
template <class L, int32_t U>
int32_t form(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap) {
  if (r.note)
    return wrap ? groups<L, U, true, true>(r, from, to, nbuf, tailzero)
                : groups<L, U, true, false>(r, from, to, nbuf, tailzero);
  return wrap ? groups<L, U, false, true>(r, from, to, nbuf, tailzero)
              : groups<L, U, false, false>(r, from, to, nbuf, tailzero);
}

// Pairs of groups where the delays allow them (pair), then single groups.
template <class L>
int32_t run(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, bool pair) {
  if (pair) from = form<L, 2>(r, from, to, nbuf, tailzero, wrap);
  return form<L, 1>(r, from, to, nbuf, tailzero, wrap);
}

}  // namespace vox::echokernel
