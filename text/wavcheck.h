// SPDX-License-Identifier: MIT
// Whether a background recording's bytes are what the loaders read as they
// are: a canonical WAV (16-bit mono PCM, a 44-byte header, nothing after the
// samples) at the render's rate. The tool checks its files with it, the page
// its backgrounds: the same reasoning in both.
#pragma once

#include <cstdint>
#include <string>

#include "error.h"

namespace voxtool {

enum class WavKind {
  canonical,  // what the loaders read, at the rate
  notwav,     // no RIFF/WAVE header
  notpcm16,   // a WAV of another sample format or channel count
  chunks,     // more than the canonical header, or sizes that do not match
  rate,       // canonical, at another rate
};

struct WavCheck {
  WavKind kind = WavKind::canonical;
  int64_t filerate = 0;  // the header's rate, for kind rate
  // For chunks and rate: why the loaders would play it wrongly ("is at
  // 22050 Hz, and the render runs at 16000 Hz (--rate): it would play at
  // the wrong speed and pitch"). `rateoption` names the rate's option.
  std::string problem;
};

// `head`: the file's first bytes (44 or more when it has them); `size`: the
// whole file's.
WavCheck checkwav(const Bytes& head, int64_t size, int rate, const std::string& rateoption = "--rate");

}  // namespace voxtool
