// SPDX-License-Identifier: MIT
// Audio through libsndfile and libsamplerate: the import of any audio file
// as the canonical background recording, and what a file is, in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

namespace voxtool {

struct ImportInfo {
  int64_t inframes = 0;
  int inrate = 0;
  int channels = 0;
  int outrate = 0;
};

// The fewest samples a background recording may hold: the loaders want 1000
// data bytes.
constexpr size_t kMinBackground = 500;

// Reads an audio file of any format, rate and channel count that libsndfile
// knows, mixes its channels down to one, resamples it to `rate` when `rate`
// is nonzero and differs, and converts it to 16 bits (rounded, clipped).
// Throws Error for anything that is not audio, or too short or too long a
// recording; the samples always make a background the loaders accept.
std::vector<int16_t> importaudio(const std::string& path, int rate, ImportInfo* info);
// The same from the file's bytes; `name` is used in messages.
std::vector<int16_t> importaudio(const Bytes& file, const std::string& name, int rate, ImportInfo* info);

// The canonical WAV file of the samples: 44-byte header, then the samples.
Bytes canonicalwav(const std::vector<int16_t>& samples, int rate);

// "a 32-bit float WAV, 2 channels at 44100 Hz", or empty when libsndfile
// cannot read the file.
std::string describeaudio(const std::string& path);

}  // namespace voxtool
