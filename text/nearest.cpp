// SPDX-License-Identifier: MIT
#include "nearest.h"

#include <algorithm>
#include <cstdint>

namespace voxtool {

// One row stands for the whole table: row[j] keeps the previous row's value until it is
// overwritten, and diag carries the old row[j-1], so each cell is the cheapest of a deletion, an
// insertion or a change. "rset" against "rest" gives 2.
size_t distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

std::string nearest(const std::string& word, const std::vector<std::string>& known) {
  std::string best;
  size_t least = SIZE_MAX;
  for (const std::string& k : known)
    if (const size_t d = distance(word, k); d < least) least = d, best = k;
  // A strict < keeps the first of equally near words; with no known words least stays SIZE_MAX and
  // nothing is offered.
  return least <= std::max<size_t>(2, word.size() / 2) ? best : "";
}

std::string didyoumean(const std::string& word, const std::vector<std::string>& known) {
  const std::string n = nearest(word, known);
  return n.empty() ? "" : "; did you mean '" + n + "'?";
}

}  // namespace voxtool
