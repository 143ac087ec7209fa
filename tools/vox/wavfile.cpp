// SPDX-License-Identifier: MIT
#include "wavfile.h"

#include <bit>

namespace voxtool {

std::array<unsigned char, kWavHeader> wavheader(int64_t samples, int32_t rate) {
  std::array<unsigned char, kWavHeader> h{};
  size_t at = 0;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at++] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) h[at++] = static_cast<unsigned char>(t[i]);
  };
  const int64_t data = 2 * samples;
  const bool fits = data <= 0xFFFFFFFFLL - 36;
  const auto datalen = fits ? static_cast<uint32_t>(data) : 0xFFFFFFFFu;
  tag("RIFF");
  put(fits ? 36 + datalen : 0xFFFFFFFFu, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(static_cast<uint32_t>(rate), 4);
  put(static_cast<uint32_t>(rate) * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(datalen, 4);
  return h;
}

WavWriter::WavWriter(Output& out, int64_t samples, int32_t rate) : out_(out), announced_(samples), rate_(rate) {
  const auto h = wavheader(samples, rate);
  out_.write(h.data(), h.size());
}

void WavWriter::write(const int16_t* samples, size_t n) {
  written_ += static_cast<int64_t>(n);
  if constexpr (std::endian::native == std::endian::little) {
    out_.write(samples, 2 * n);  // the render buffer's bytes are the file's
    return;
  }
  unsigned char chunk[4096];
  for (size_t i = 0; i < n;) {
    size_t k = 0;
    for (; k < sizeof chunk && i < n; ++i, k += 2) {
      const auto v = static_cast<uint16_t>(samples[i]);
      chunk[k] = static_cast<unsigned char>(v);
      chunk[k + 1] = static_cast<unsigned char>(v >> 8);
    }
    out_.write(chunk, k);
  }
}

void WavWriter::finish() {
  if (written_ == announced_) return;
  if (!out_.canrewrite())
    throw Error(out_.name() + ": " + std::to_string(written_) + " samples written where the header announced " +
                std::to_string(announced_));
  const auto h = wavheader(written_, rate_);
  out_.rewrite(h.data(), h.size(), 0);
}

}  // namespace voxtool
