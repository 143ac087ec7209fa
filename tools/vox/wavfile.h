// SPDX-License-Identifier: MIT
// The canonical WAV file: a 44-byte header, then 16-bit mono little-endian
// samples. The loaders read it, `vox render` writes it. A render whose data
// would not fit the header's 32-bit sizes (4 GiB) is written as RF64 instead:
// the same samples after an 80-byte header whose ds64 chunk holds the sizes
// in 64 bits.
#pragma once

#include <cstdint>

#include "fileio.h"

namespace voxtool {

constexpr int kWavHeader = 44;
constexpr int kRf64Header = 80;

// Whether the data of `samples` samples fits a WAV header's 32-bit sizes.
bool fitswav(int64_t samples);

// The header of `samples` samples at `rate`: canonical when they fit, RF64
// when they do not or when `rf64` asks for it.
Bytes wavheader(int64_t samples, int32_t rate, bool rf64 = false);

// Streams samples into an output, the header first with the length known in
// advance; where the output can seek, finish() corrects the header when the
// length came out otherwise.
class WavWriter {
 public:
  WavWriter(Output& out, int64_t samples, int32_t rate);
  void write(const int16_t* samples, size_t n);
  void finish();
  int64_t written() const { return written_; }
  int64_t headersize() const { return header_; }

 private:
  Output& out_;
  int64_t announced_;
  int32_t rate_;
  int64_t header_;
  int64_t written_ = 0;
};

}  // namespace voxtool
