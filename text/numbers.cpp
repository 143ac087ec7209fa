// SPDX-License-Identifier: MIT
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace voxtool {

std::optional<long long> wholenumber(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus
  if (s.empty() || s.front() == '+') return std::nullopt;
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range)
    return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<double> realnumber(std::string_view s) {
  // strtod rather than from_chars: the web build's library has no
  // floating-point from_chars. It skips leading space, which a word has not.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace voxtool
