// SPDX-License-Identifier: MIT
// The loader that the three libraries share: clears the echo tail, opens the
// files, reads the background recording, the bank and (in the libraries
// that play a score file) the score. A library's traits give its result
// codes, its trace texts and where its score goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "bytefile.h"
#include "readers.h"
#include "variant.h"

namespace vox {

struct LoadArgs {
  const char* scorepath = nullptr;
  const char* bankpath = nullptr;
  const char* srpath = nullptr;
  int32_t scoreoffset = 0;
  char* captext = nullptr;
  int32_t* cappos = nullptr;
  void* srdata = nullptr;
  int32_t banklayout = 0;
  int32_t tracepos = 0;
};

// The bank and the background, from files already opened.
template <class V>
int32_t loadbank(ByteFile& bank, ByteFile& sr, const LoadArgs& a) {
  const LoadCodes& c = V::load_codes;
  if (!rdsrfile(sr, static_cast<unsigned char*>(a.srdata), a.tracepos, V::load_texts)) return c.srshort;
  switch (rdbank(bank, a.banklayout, a.tracepos != 0, V::load_texts)) {
    case BankOutcome::toofew: return c.toofew;
    case BankOutcome::toomany: return c.toomany;
    case BankOutcome::toolong: return c.toolong;
    case BankOutcome::badlayout: return c.badlayout;
    case BankOutcome::loaded: break;
  }
  return 0;
}

// The score into the library's stream, from a file already opened.
template <class V>
int32_t loadscore(ByteFile& score, const LoadArgs& a) {
  const ScoreOutcome r = rdscore(score, V::events().data(), a.scoreoffset, a.captext, a.cappos, a.tracepos);
  switch (r.kind) {
    case ScoreOutcome::parsed: break;
    case ScoreOutcome::invalid: return V::score_codes.invalid(r.value);
    case ScoreOutcome::toolong: return V::score_codes.streamfull;
  }
  return r.value;
}

template <class V>
int32_t load(const LoadArgs& a) {
  auto tail = V::tail();
  std::fill(tail.begin(), tail.end(), int16_t{0});

  // Opened in the order score, bank, background; each is closed when it goes
  // out of scope, whichever way the loader returns.
  std::optional<ByteFile> score;
  if constexpr (V::score == Score::file) {
    score.emplace(a.scorepath);
    if (!score->isopen()) return V::score_codes.open;
  }
  ByteFile bank(a.bankpath);
  if (!bank.isopen()) return V::load_codes.bankopen;
  ByteFile sr(a.srpath);
  if (!sr.isopen()) return V::load_codes.sropen;
  const int32_t r = loadbank<V>(bank, sr, a);
  if constexpr (V::score == Score::file) {
    if (r == 0) return loadscore<V>(*score, a);
  }
  return r;
}

}  // namespace vox
