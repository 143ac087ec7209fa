// SPDX-License-Identifier: MIT
// The library that a differential test, render benchmark or fuzz executable
// is built for (VOX_LIB_SCOREVOX, _BLOCKVOX or _DRYVOX): its traits as
// Traits, its name as kLib, and what those executables ask of it. Such an
// executable compiles in the engine of that one library, so the engine
// variables it reaches are the library's.
#pragma once

#include <cstdint>
#include <span>

#if defined(VOX_LIB_SCOREVOX)
#include "../scorevox/traits.h"
using Traits = Scorevox;
inline constexpr const char* kLib = "scorevox";
#elif defined(VOX_LIB_BLOCKVOX)
#include "../blockvox/traits.h"
using Traits = Blockvox;
inline constexpr const char* kLib = "blockvox";
#elif defined(VOX_LIB_DRYVOX)
#include "../dryvox/traits.h"
using Traits = Dryvox;
inline constexpr const char* kLib = "dryvox";
#else
#error "define VOX_LIB_SCOREVOX, VOX_LIB_BLOCKVOX or VOX_LIB_DRYVOX"
#endif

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
