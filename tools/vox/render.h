// SPDX-License-Identifier: MIT
// `vox render` and `vox render-blocks`: play a score file or a text of score
// blocks through an engine library into a 16-bit mono WAV, phrase by phrase,
// in memory that does not grow with the piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace voxtool {

struct Summary {
  int64_t phrases = 0;
  int64_t samples = 0;
  int32_t rate = 0;
  int peak = 0;  // largest magnitude of a sample
  bool canwrap = false;
  int64_t wrapjumps = 0;
  double seconds = 0.0;  // time taken
  int64_t captions = 0;
  std::vector<std::string> warnings;
  std::string text() const;
};

Summary renderscore(const ScoreOptions& o);
Summary renderblocks(const BlockOptions& o);

}  // namespace voxtool
