// SPDX-License-Identifier: MIT
#include "tonelanes.h"

#include "cpu.h"

namespace vox {

#if VOX_HAVE_LANES
namespace {

using Kernel = LanesDone (*)(ToneLanes&, PhaseSums&);

// The widest groups that the processor and the tests allow.
Kernel kernel() {
  if (tone_avx512_allowed && has_avx512()) return tonekernel::play512;
  if (has_avx2()) return tonekernel::play2;
  return nullptr;
}

}  // namespace

bool tonelanes_present() { return kernel() != nullptr; }

LanesDone tonelanes(ToneLanes& r, PhaseSums& sums) { return kernel()(r, sums); }
#endif

}  // namespace vox
