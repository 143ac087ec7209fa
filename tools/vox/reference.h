// SPDX-License-Identifier: MIT
// The format reference of `vox help`: the man pages' own text, built in.
#pragma once

#include <string>
#include <vector>

namespace voxtool {

std::vector<std::string> referencetopics();
// The page of a topic (score, bank, blocks, vox) as plain text.
std::string reference(const std::string& topic);
// The plain text of a page in the man pages' source format.
std::string plaintext(const std::string& source);

}  // namespace voxtool
