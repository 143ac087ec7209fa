// SPDX-License-Identifier: MIT
// Numbers in text, read the same way by every parser and option of the tool:
// the whole word is the number, or it is not one.
#pragma once

#include <optional>
#include <string_view>

namespace voxtool {

// A decimal whole number with an optional sign. Values beyond the range of
// long long come back clamped to it, so that range checks still refuse them.
std::optional<long long> wholenumber(std::string_view s);

// A finite decimal real number ("0.35", "-2", "1e-3").
std::optional<double> realnumber(std::string_view s);

}  // namespace voxtool
