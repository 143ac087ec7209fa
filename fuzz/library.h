// SPDX-License-Identifier: MIT
// What the fuzz targets ask of the engine variables of the library they are
// built for, known through its traits (see tests/library_traits.h), and the
// fuzzer's start-up, once per executable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "../tests/library_traits.h"

#include "engine_reset.h"

namespace fuzzhost {

inline constexpr bool kScoreFile = Traits::score == vox::Score::file;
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

// Every message goes to the host's hook, which counts it, instead of
// standard error. This header is included once per executable.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setmsghook(fuzzhost::msghook);
  return 0;
}
