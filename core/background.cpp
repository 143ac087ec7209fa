// SPDX-License-Identifier: MIT
#include "background.h"

#include <algorithm>

#include "tonemix.h"

namespace vox {

void Background::alone(int16_t* out, int32_t k, int32_t srweight, int32_t divisor) {
  if (data == nullptr) {
    std::fill(out, out + k, int16_t{0});
    // With no recording the output is silence, but pos still advances k times through next(), so
    // it wraps at len just as a present recording would.
    for (int32_t j = 0; j < k; ++j) next();
    return;
  }
  for (int32_t j = 0; j < k;) {
    // Each run stops at the loop's end: with len 100, pos 90 and k 25, the runs are 10 samples and
    // then 15 after pos wraps to 0.
    const int32_t m = std::min(k - j, len - pos);
    weighted(data + pos, out + j, m, srweight, static_cast<double>(divisor));
    j += m;
    pos += m;
    if (pos >= len) pos = 0;
  }
}

}  // namespace vox
