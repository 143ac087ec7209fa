// SPDX-License-Identifier: MIT
// "Did you mean": the known word nearest a mistyped one, for the messages
// of the command line and of the texts alike.
#pragma once

#include <string>
#include <vector>

namespace voxtool {

// The edit distance between two words (insertions, deletions, changes).
size_t distance(const std::string& a, const std::string& b);

// The known word nearest `word`, when it is near enough to be meant (at most
// two edits, or half the word's length); empty otherwise.
std::string nearest(const std::string& word, const std::vector<std::string>& known);

// "; did you mean 'x'?" for the nearest known word, or nothing.
std::string didyoumean(const std::string& word, const std::vector<std::string>& known);

}  // namespace voxtool
