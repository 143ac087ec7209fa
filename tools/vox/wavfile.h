// SPDX-License-Identifier: MIT
// The canonical WAV file: a 44-byte header, then 16-bit mono little-endian
// samples. The loaders read it, `vox render` writes it.
#pragma once

#include <array>
#include <cstdint>

#include "fileio.h"

namespace voxtool {

constexpr int kWavHeader = 44;

// The header of `samples` samples at `rate`. Beyond what the 32-bit sizes
// hold, the sizes are 0xFFFFFFFF: the streaming convention, by which readers
// take the data to run to the end of the file.
std::array<unsigned char, kWavHeader> wavheader(int64_t samples, int32_t rate);

// Streams samples into an output, the header first with the length known in
// advance; where the output can seek, finish() corrects the header when the
// length came out otherwise.
class WavWriter {
 public:
  WavWriter(Output& out, int64_t samples, int32_t rate);
  void write(const int16_t* samples, size_t n);
  void finish();
  int64_t written() const { return written_; }

 private:
  Output& out_;
  int64_t announced_;
  int32_t rate_;
  int64_t written_ = 0;
};

}  // namespace voxtool
