// SPDX-License-Identifier: MIT
// The values of the playing options (--transpose, --echo, and the whole
// numbers of --rate and the rest), as the tool, the page and Python read
// them: any text is either refused with the library's Error or gives a value
// within its range, which reads back the same from its own text. Echo taps
// keep every tap inside the tail and every gain a finite 32-bit float.
//
// Input: u8 choice (ratio, taps in the 10000-sample tail, taps in the
// 12000-sample tail, a whole number in one of the ranges), then the text.
#include <cmath>
#include <cstdio>

#include "error.h"
#include "optionvalues.h"
#include "toolfuzz.h"

namespace {

using voxtool::Range;
using voxtool::Tap;

void checkratio(const std::string& s) {
  voxtool::Ratio r;
  try {
    r = voxtool::ratio(s);
  } catch (const voxtool::Error&) {
    return;
  }
  TOOL_CHECK(r.den != 0, s);
  const voxtool::Ratio again = voxtool::ratio(std::to_string(r.num) + "/" + std::to_string(r.den));
  TOOL_CHECK(again.num == r.num && again.den == r.den, s);
}

std::string text(const std::vector<Tap>& taps) {
  std::string t;
  for (const Tap& tap : taps) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d:%.9g", t.empty() ? "" : ",", tap.delay, static_cast<double>(tap.gain));
    t += buf;
  }
  return t;
}

void checktaps(const std::string& s, int tail) {
  std::vector<Tap> taps;
  try {
    taps = voxtool::tapslist(s, tail);
  } catch (const voxtool::Error&) {
    return;
  }
  // Tap 0 at the first delay, tap t at the first delay plus delays 0..t-1.
  int64_t at = taps.empty() ? 0 : taps.front().delay;
  for (size_t t = 0; t < taps.size(); ++t) {
    TOOL_CHECK(taps[t].delay >= 0 && taps[t].delay <= tail, s);
    TOOL_CHECK(std::isfinite(taps[t].gain), s);
    if (t > 0) at += taps[t - 1].delay;
    TOOL_CHECK(at <= tail, s);
  }
  const std::vector<Tap> again = voxtool::tapslist(text(taps), tail);
  TOOL_CHECK(again.size() == taps.size(), s);
  for (size_t t = 0; t < taps.size(); ++t)
    TOOL_CHECK(again[t].delay == taps[t].delay && again[t].gain == taps[t].gain, s + " -> " + text(taps));
}

void checkwhole(const std::string& s, Range r) {
  int32_t v = 0;
  try {
    v = voxtool::wholein(s, r);
  } catch (const voxtool::Error&) {
    return;
  }
  TOOL_CHECK(v >= r.lo && v <= r.hi, s);
  TOOL_CHECK(voxtool::wholein(std::to_string(v), r) == v, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string s = toolfuzz::text(data + 1, size - 1);
  static constexpr Range ranges[] = {voxtool::kRateRange, voxtool::kWeightRange, voxtool::kEnvelopeRange,
                                     voxtool::kLayoutRange, voxtool::kTraceRange, voxtool::kRatioTermRange};
  switch (data[0] % 4) {
    case 0: checkratio(s); break;
    case 1: checktaps(s, 10000); break;
    case 2: checktaps(s, 12000); break;
    default: checkwhole(s, ranges[(data[0] / 4) % 6]); break;
  }
  return 0;
}
