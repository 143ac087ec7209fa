// The library a fuzz executable is built for (VOX_LIB_SCOREVOX, _BLOCKVOX or
// _DRYVOX), known through its traits, and what the targets ask of its
// engine variables. Each executable compiles in the engine of exactly one
// library, so the variables reached here are that library's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#if defined(VOX_LIB_SCOREVOX)
#include "../scorevox/traits.h"
using Traits = Scorevox;
#elif defined(VOX_LIB_BLOCKVOX)
#include "../blockvox/traits.h"
using Traits = Blockvox;
#elif defined(VOX_LIB_DRYVOX)
#include "../dryvox/traits.h"
using Traits = Dryvox;
#else
#error "define VOX_LIB_SCOREVOX, VOX_LIB_BLOCKVOX or VOX_LIB_DRYVOX"
#endif

#include "engine_reset.h"

namespace fuzzhost {

inline constexpr bool kScoreFile = Traits::score == vox::Score::file;
inline constexpr bool kBlock = Traits::score == vox::Score::block;
inline constexpr bool kEcho = decltype(Traits::tail())::extent != 0;

// tdata of a library that plays score files; blockvox has none.
template <class T = Traits>
std::span<int32_t> events() {
  if constexpr (T::score == vox::Score::file)
    return T::events();
  else
    return {};
}

inline std::vector<int32_t> stream() {
  const std::span<int32_t> e = events();
  return {e.begin(), e.end()};
}

inline std::span<int16_t> tail() { return Traits::tail(); }

// Every engine variable at its start-up value, the score stream and the
// tail included.
inline void reset() {
  resetcommon();
  const std::span<int32_t> e = events();
  std::fill(e.begin(), e.end(), 0);
  const std::span<int16_t> t = tail();
  std::fill(t.begin(), t.end(), int16_t{0});
}

}  // namespace fuzzhost
