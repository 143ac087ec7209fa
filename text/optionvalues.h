// SPDX-License-Identifier: MIT
// The values of the playing options, read and checked the same way by the
// tool, the page and Python: each range is decided here, once. Errors carry
// the problem alone ("'1/0' ..."); the caller puts the option's name before
// it (vox writes "--transpose: ", the page "transposition: ").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace voxtool {

// An inclusive range of whole-number option values.
struct Range {
  int64_t lo, hi;
};

// The sample rate, from 100 to the highest rate of common audio hardware.
inline constexpr Range kRateRange{100, 192000};
// The background's weight in the mix, against the tone's 10: from 0, since a
// negative weight lets samples wrap around 16 bits, to a thousand times the
// tone's.
inline constexpr Range kWeightRange{0, 10000};
inline constexpr Range kEnvelopeRange{0, 4};
inline constexpr Range kLayoutRange{0, 4};
inline constexpr Range kTraceRange{INT32_MIN, INT32_MAX};
// A term of the transposition ratio: the renderers read 16 signed bits.
inline constexpr Range kRatioTermRange{-32768, 32767};

// A whole number within `r`; Error "'s' is not a whole number in lo..hi".
int32_t wholein(std::string_view s, Range r);

struct Ratio {
  int16_t num = 1, den = 1;
};

// "3/2" (or "3", over 1) to a transposition ratio of two signed 16-bit terms.
Ratio ratio(std::string_view s);

// "2205:0.4" pairs to echo taps, the running delays inside a tail of
// `tailsize` samples (tap 0 at the first delay, tap t at the first delay
// plus delays 0..t-1).
std::vector<Tap> taps(const std::vector<std::string>& pairs, int tailsize);

// A comma-separated list of pairs, each trimmed of spaces around it, as a
// text field holds them; an empty or blank list is no taps.
std::vector<Tap> tapslist(std::string_view list, int tailsize);

}  // namespace voxtool
