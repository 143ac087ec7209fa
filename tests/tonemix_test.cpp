// SPDX-License-Identifier: MIT
// The crossfade and mix of a stretch, and the background alone, with values
// worked out by hand, in every lane width: nine samples give full groups of
// four and of two and a last single sample.
#include "../core/tonemix.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr int32_t kN = 9;

struct MixCase {
  const char* what;
  int32_t v0, dv, bgw, off, span;
  double amp, divisor;
  std::array<int16_t, kN> want;
};

// Each case holds v0, dv and bgw for its nine samples; the offset grows by
// one per sample from off.
const MixCase kCases[] = {
    // q = trunc(-7j/8) rounds toward zero: 0, -0.875 -> 0, -1.75 -> -1, ...
    {"crossfade truncates toward zero", 100, -7, 0, 0, 8, 1.0, 10.0, {100, 100, 99, 98, 97, 96, 95, 94, 93}},
    // tone -5..3, mix 10 x tone + 3 = -47, -37, ..., 33, divided by 10.
    {"mix truncates toward zero", -5, 8, 3, 0, 8, 1.0, 10.0, {-4, -3, -2, -1, 0, 0, 1, 2, 3}},
    // 131071 x (span - 8 + j) / span lies just below 131071 until j = 8:
    // 131070 (low 16 bits -2), then 131071 (-1).
    {"quotient just below an integer", 0, 131071, 0, 2147483639, 2147483647, 1.0, 10.0,
     {-2, -2, -2, -2, -2, -2, -2, -2, -1}},
    // (2^31 - 1) / 2 = 1073741823.5 -> 0x3FFFFFFF, low 16 bits -1.
    {"largest background, divisor 2", 0, 0, 2147483647, 0, 8, 1.0, 2.0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
    // (50 - 2^31) / 2 = -2^30 + 25: low 16 bits 25.
    {"smallest background, divisor 2", 5, 0, -2147483647 - 1, 0, 8, 1.0, 2.0, {25, 25, 25, 25, 25, 25, 25, 25, 25}},
    // 70000 / -1 = -70000 = -131072 + 61072 -> 61072 - 65536.
    {"divisor -1", 7000, 0, 0, 0, 8, 1.0, -1.0, {-4464, -4464, -4464, -4464, -4464, -4464, -4464, -4464, -4464}},
    // 10000 + 2^31 - 1 = 2^31 + 9999: beyond 32 bits' signed range, low 16 bits 9999.
    {"divisor 1 beyond 2^31", 1000, 0, 2147483647, 0, 8, 1.0, 1.0,
     {9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999}},
    // Past the span's end the crossfade carries on: 1000 x o / 8 = 125 o for
    // o = 2040..2048 (the farthest reach, 256 spans): 255000 - 3 x 65536 =
    // 58392 -> -7144, then 125 more each.
    {"beyond the span", 0, 1000, 0, 2040, 8, 1.0, 10.0,
     {-7144, -7019, -6894, -6769, -6644, -6519, -6394, -6269, -6144}},
    // trunc(7 o / 3) for o = 760..768: 5320 / 3 = 1773.3, 5327 / 3 = 1775.7, ...
    {"beyond the span, truncated", 0, 7, 0, 760, 3, 1.0, 10.0, {1773, 1775, 1778, 1780, 1782, 1785, 1787, 1789, 1792}},
    // tone 3 + trunc(-6j/8) = 3, 3, 2, 1, 0, 0, -1, -2, -3; mix 5 x tone / 10.
    {"half amplitude", 3, -6, 0, 0, 8, 0.5, 10.0, {1, 1, 1, 0, 0, 0, 0, -1, -1}},
};

// Writes each case's nine samples in every lane width, between two guard
// samples, and compares them with the case's.
template <class Case, size_t M, class Write>
void in_every_lane_width(const Case (&cases)[M], Write write) {
  for (const vox::Lanes lanes : {vox::Lanes::four, vox::Lanes::two, vox::Lanes::one}) {
    vox::lanes_allowed = lanes;
    for (const Case& c : cases) {
      std::array<int16_t, kN + 2> out;
      out.fill(0x5555);
      write(c, out.data() + 1);
      for (int32_t j = 0; j < kN; ++j)
        EXPECT_EQ(out[static_cast<size_t>(j) + 1], c.want[static_cast<size_t>(j)])
            << c.what << ", sample " << j << ", lanes " << static_cast<int>(lanes);
      EXPECT_EQ(out.front(), 0x5555) << c.what;
      EXPECT_EQ(out.back(), 0x5555) << c.what;
    }
  }
  vox::lanes_allowed = vox::Lanes::eight;
}

TEST(Tonemix, HandWorkedRunsInEveryLaneWidth) {
  in_every_lane_width(kCases, [](const MixCase& c, int16_t* out) {
    const std::vector<int32_t> v0(kN, c.v0), dv(kN, c.dv), bgw(kN, c.bgw);
    vox::tonemix({v0.data(), dv.data(), bgw.data(), kN, c.off, c.span, c.amp, c.divisor, out});
  });
}

// The background alone: the low 16 bits of trunc(wrap32(s x srweight) /
// (srweight + 10)), each quotient worked out in integers.
struct AloneCase {
  const char* what;
  int32_t srweight;
  std::array<int16_t, kN> src, want;
};

const AloneCase kAlone[] = {
    // 129 / 13 = 9.9 -> 9, 132 / 13 = 10.2 -> 10, 3 / 13 -> 0.
    {"truncates toward zero", 3, {100, -100, 43, -43, 44, -44, 0, 1, -1}, {23, -23, 9, -9, 10, -10, 0, 0, 0}},
    // 11 s: 360437 -> 32757, -360448 -> -32768, 32769 -> -32767.
    {"divisor -1", -11,
     {32767, -32768, 1, -1, 0, 100, -100, 2979, -2979},
     {32757, -32768, 11, -11, 0, 1100, -1100, -32767, 32767}},
    // -9 s: -294903 -> -32759, 294912 -> -32768, -32778 -> 32758.
    {"divisor 1", -9,
     {32767, -32768, 1, -1, 0, 3641, -3641, 3642, -3642},
     {-32759, -32768, -9, 9, 0, 32767, -32767, 32758, -32758}},
    // 32767 x 10^6 wraps to -1592738368, / 1000010 = -1592.7; -32768 x 10^6
    // to 1591738368; 2148 x 10^6 to -2146967296.
    {"product wraps at 32 bits", 1000000,
     {32767, -32768, 1, -1, 2, 2147, 2148, -2148, 0},
     {-1592, 1591, 0, 0, 1, 2146, -2146, 2146, 0}},
    // Over 65537: 6554 x 65527 = 6553 x 65537 - 3 and 6553 x 65527 =
    // 6552 x 65537 + 7, both 6552; 32767 x 65527 = 32762 x 65537 + 15.
    {"just below and above an integer", 65527,
     {6554, -6554, 6553, -6553, 32767, -32768, 13107, 1, 0},
     {6552, -6552, 6552, -6552, 32762, -32763, 13105, 0, 0}},
    // 7 x -30 / -20 = 10.5 -> 10; 32767 x -30 / -20 = 49150.5 -> 49150 - 65536.
    {"negative weight", -30, {7, -7, 3, -3, 32767, 0, 1, -1, 20}, {10, -10, 4, -4, -16386, 0, 1, -1, 30}},
};

TEST(Weighted, HandWorkedRunsInEveryLaneWidth) {
  in_every_lane_width(kAlone, [](const AloneCase& c, int16_t* out) {
    vox::weighted(c.src.data(), out, kN, c.srweight, c.srweight + 10.0);
  });
}

}  // namespace
