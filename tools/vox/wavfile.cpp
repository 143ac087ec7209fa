// SPDX-License-Identifier: MIT
#include "wavfile.h"

#include <bit>

namespace voxtool {

bool fitswav(int64_t samples) { return samples >= 0 && 2 * samples <= 0xFFFFFFFFLL - (kWavHeader - 8); }

Bytes wavheader(int64_t samples, int32_t rate, bool rf64) {
  rf64 = rf64 || !fitswav(samples);
  Bytes h;
  h.reserve(kRf64Header);
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { h.insert(h.end(), t, t + 4); };
  const auto data = static_cast<uint64_t>(2 * samples);
  const int64_t size = rf64 ? kRf64Header : kWavHeader;
  // RF64 keeps -1 in the 32-bit sizes; its readers take them from ds64.
  const uint64_t riff = static_cast<uint64_t>(size - 8) + data;
  tag(rf64 ? "RF64" : "RIFF");
  put(rf64 ? 0xFFFFFFFFu : riff, 4);
  tag("WAVE");
  if (rf64) {
    tag("ds64");
    put(28, 4);
    put(riff, 8);
    put(data, 8);
    put(static_cast<uint64_t>(samples), 8);  // frames: one sample each
    put(0, 4);                               // no table of other chunks' sizes
  }
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(static_cast<uint32_t>(rate), 4);
  put(static_cast<uint32_t>(rate) * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(rf64 ? 0xFFFFFFFFu : data, 4);
  return h;
}

WavWriter::WavWriter(Output& out, int64_t samples, int32_t rate)
    : out_(out), announced_(samples), rate_(rate), header_(fitswav(samples) ? kWavHeader : kRf64Header) {
  const Bytes h = wavheader(samples, rate);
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
  // The header keeps its size: an RF64 header stays one, even for fewer
  // samples; a WAV header cannot grow into one.
  if (header_ == kWavHeader && !fitswav(written_))
    throw Error(out_.name() + ": " + std::to_string(written_) + " samples written where the header announced " +
                std::to_string(announced_) + ", too many for its 32-bit sizes");
  const Bytes h = wavheader(written_, rate_, header_ == kRf64Header);
  out_.rewrite(h.data(), h.size(), 0);
}

}  // namespace voxtool
