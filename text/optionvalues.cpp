// SPDX-License-Identifier: MIT
#include "optionvalues.h"

#include <cmath>
#include <limits>
#include <optional>

#include "error.h"
#include "numbers.h"

namespace voxtool {

// wholenumber clamps out-of-range text to the long long limits, so "99999999999" still fails the
// range check instead of wrapping; the cast keeps the value whenever r lies inside 32 bits, as
// every range in the header does.
int32_t wholein(std::string_view s, Range r) {
  const auto v = wholenumber(s);
  if (!v || *v < r.lo || *v > r.hi)
    throw Error("'" + std::string(s) + "' is not a whole number in " + std::to_string(r.lo) + ".." +
                std::to_string(r.hi));
  return static_cast<int32_t>(*v);
}

Ratio ratio(std::string_view s) {
  const std::string text(s);
  const auto slash = s.find('/');
  const auto n = wholenumber(s.substr(0, slash));
  // Without a slash, substr(0, npos) is the whole text, read as the numerator over 1.
  const auto d = slash == std::string_view::npos ? std::optional<long long>(1) : wholenumber(s.substr(slash + 1));
  if (!n || !d) throw Error("'" + text + "' is not a ratio such as 3/2");
  const Range t = kRatioTermRange;
  if (*n < t.lo || *n > t.hi || *d < t.lo || *d > t.hi)
    throw Error("both terms of '" + text + "' must lie in " + std::to_string(t.lo) + ".." + std::to_string(t.hi));
  // A zero numerator is accepted; only a zero denominator is refused.
  if (*d == 0) throw Error("the denominator of '" + text + "' is 0");
  return {static_cast<int16_t>(*n), static_cast<int16_t>(*d)};
}

std::vector<Tap> taps(const std::vector<std::string>& pairs, int tailsize) {
  std::vector<Tap> out;
  long long total = 0;
  for (const auto& p : pairs) {
    const auto colon = p.find(':');
    const auto d = wholenumber(std::string_view(p).substr(0, colon));
    const auto g = colon == std::string::npos ? std::nullopt : realnumber(std::string_view(p).substr(colon + 1));
    if (!d || !g) throw Error("'" + p + "' is not a delay:gain pair such as 2205:0.4");
    // The engine's gains are 32-bit floats: a larger value has none.
    if (std::fabs(*g) > std::numeric_limits<float>::max())
      throw Error("gain " + p.substr(colon + 1) + " is beyond a 32-bit float, which the engine's gains are");
    // Each delay alone must fit the tail before the running total is checked below.
    if (*d < 0 || *d > tailsize)
      throw Error("delay " + std::to_string(*d) + " is outside 0.." + std::to_string(tailsize));
    out.push_back({static_cast<int16_t>(*d), static_cast<float>(*g)});
    total += *d;
  }
  // The last tap lies at the first delay plus all but the last delay.
  if (!out.empty() && total + out.front().delay - out.back().delay > tailsize)
    throw Error("the taps reach back " + std::to_string(total + out.front().delay - out.back().delay) +
                " samples, over the " + std::to_string(tailsize) + "-sample tail");
  return out;
}

namespace {

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<Tap> tapslist(std::string_view list, int tailsize) {
  std::vector<std::string> pairs;
  // A blank list is no taps; otherwise every comma splits, so a trailing comma leaves an empty
  // pair that taps refuses.
  if (trimmed(list).empty()) return {};
  for (size_t at = 0;;) {
    const size_t comma = list.find(',', at);
    // At the last piece comma is npos, which as a length takes the rest of the list.
    pairs.emplace_back(trimmed(list.substr(at, comma == std::string_view::npos ? comma : comma - at)));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return taps(pairs, tailsize);
}

}  // namespace voxtool
