// SPDX-License-Identifier: MIT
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
int32_t run2(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, int32_t unroll);
int32_t run4(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, int32_t unroll);
int32_t run8(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, int32_t unroll);

// Mixes groups of L::W samples from `from` on, U groups at a step, while a
// whole step fits before `to`; the first nbuf taps read the output, the
// others the tail (tailzero: past its end). Every tap of delay above 0 among
// the first nbuf is at least L::W; with U above 1 every one of them is at
// least U x L::W (none is 0 or below), so that the groups of a step read
// none of each other's samples. Returns the first sample not mixed.
template <class L, int32_t U, bool Note, bool Wrap, bool Fused>
int32_t groups(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero) {
  using D = typename L::D;
  // Local copies: the vector stores may alias anything the run points to,
  // and each would make the compiler read these again and keep the groups'
  // values in memory.
  int16_t* const out = r.out;
  const int16_t* const tail = r.tail;
  const int32_t taps = r.taps;
  int32_t del[kEchoLaneTaps];
  D gain[kEchoLaneTaps];
  D keep[kEchoLaneTaps];
  for (int32_t t = 0; t < taps; ++t) {
    del[t] = r.del[t];
    gain[t] = L::set1(r.gain[t]);
    keep[t] = L::set1(r.keep[t]);
  }
  // The mix is truncated in double when it cannot leave the 16-bit range,
  // else truncated in 32-bit lanes and cut to its low 16 bits. The store
  // truncates: the last tap's mix is stored unsettled when settling is only
  // a truncation.
  const auto settle = [taps](D v, int32_t t) { return Wrap ? L::wrap(v) : t == taps - 1 ? v : L::trunc(v); };
  // y x keep + x, fused where that product is exact (see echolanes.h).
  const auto kept = [](D y, D k, D x) {
    if constexpr (Fused) return L::fmadd(y, k, x);
    else return L::add(L::mul(y, k), x);
  };
  int32_t p = from;
  // The loops over the groups of a step are unrolled early: the groups'
  // values then stay in registers through the taps, where they otherwise
  // went to the stack and back at every tap.
  for (; p + U * L::W <= to; p += U * L::W) {
    D y[static_cast<size_t>(U)];
#pragma GCC unroll 8
    for (int32_t u = 0; u < U; ++u) y[u] = L::load(out + p + u * L::W);
    for (int32_t t = 0; t < nbuf; ++t) {
      const int32_t d = del[t];
      const int16_t* const zs = out + (p - d);
#pragma GCC unroll 8
      for (int32_t u = 0; u < U; ++u) {
        const D z = U > 1 || d > 0 ? L::load(zs + u * L::W) : d == 0 ? y[u] : L::zero();
        const D zg = Note ? L::trunc(L::mul(z, gain[t])) : L::mul(z, gain[t]);
        y[u] = settle(kept(y[u], keep[t], zg), t);
      }
    }
    if (nbuf < taps) {
#pragma GCC unroll 8
      for (int32_t u = 0; u < U; ++u) {
        const D z = tailzero ? L::zero() : L::load(tail + p + u * L::W);
        for (int32_t t = nbuf; t < taps; ++t) y[u] = settle(kept(y[u], keep[t], L::mul(z, gain[t])), t);
      }
    }
#pragma GCC unroll 8
    for (int32_t u = 0; u < U; ++u) L::store(out + p + u * L::W, y[u]);
  }
  return p;
}

// groups() in the form and range that the run asks for: fused where the
// lanes have a fused multiply-add and the run's products allow it.
template <class L, int32_t U, bool Fused>
int32_t form(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap) {
  if constexpr (L::fused && !Fused)
    if (r.exactkeep) return form<L, U, true>(r, from, to, nbuf, tailzero, wrap);
  if (r.note)
    return wrap ? groups<L, U, true, true, Fused>(r, from, to, nbuf, tailzero)
                : groups<L, U, true, false, Fused>(r, from, to, nbuf, tailzero);
  return wrap ? groups<L, U, false, true, Fused>(r, from, to, nbuf, tailzero)
              : groups<L, U, false, false, Fused>(r, from, to, nbuf, tailzero);
}

// Eights, fours or pairs of groups side by side where the delays allow them
// (unroll), then single groups.
template <class L>
int32_t run(const EchoRun& r, int32_t from, int32_t to, int32_t nbuf, bool tailzero, bool wrap, int32_t unroll) {
  if (unroll >= 8) from = form<L, 8, false>(r, from, to, nbuf, tailzero, wrap);
  if (unroll >= 4) from = form<L, 4, false>(r, from, to, nbuf, tailzero, wrap);
  if (unroll >= 2) from = form<L, 2, false>(r, from, to, nbuf, tailzero, wrap);
  return form<L, 1, false>(r, from, to, nbuf, tailzero, wrap);
}

}  // namespace vox::echokernel
