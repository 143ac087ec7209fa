// SPDX-License-Identifier: MIT
// `vox background import` on arbitrary bytes as the audio file: the import
// ends in a clean error, or in a canonical WAV (44-byte header, 16-bit mono
// PCM) that libsndfile reads back sample for sample and that the loaders
// accept as the background recording. Without resampling, every sample is
// the mean of the file's channels (as a float) at 32768 per unit, rounded
// half away from zero and clipped to 16 bits, and 0 where the mean is not a
// finite number.
//
// Input: u8 rate choice (the file's own rate, 8000, 11025, 22050 or 44100
// as n % 5), then the file's bytes.
#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "audio.h"
#include "blockvox.h"
#include "fuzzhost.h"
#include "toolfuzz.h"

namespace {

using fuzzhost::MemFile;

uint32_t le(const voxtool::Bytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// The 44-byte header of a 16-bit mono PCM WAV of the samples at rate.
void checkheader(const voxtool::Bytes& wav, size_t samples, int rate) {
  TOOL_CHECK(rate > 0, std::to_string(rate));
  TOOL_CHECK(samples <= (UINT32_MAX - 36) / 2);
  const uint32_t data = static_cast<uint32_t>(2 * samples);
  TOOL_CHECK(wav.size() == 44 + size_t{data});
  TOOL_CHECK(std::memcmp(wav.data(), "RIFF", 4) == 0 && le(wav, 4, 4) == 36 + data);
  TOOL_CHECK(std::memcmp(wav.data() + 8, "WAVEfmt ", 8) == 0 && le(wav, 16, 4) == 16);
  TOOL_CHECK(le(wav, 20, 2) == 1 && le(wav, 22, 2) == 1 && le(wav, 24, 4) == static_cast<uint32_t>(rate));
  TOOL_CHECK(le(wav, 28, 4) == 2 * static_cast<uint32_t>(rate) && le(wav, 32, 2) == 2 && le(wav, 34, 2) == 16);
  TOOL_CHECK(std::memcmp(wav.data() + 36, "data", 4) == 0 && le(wav, 40, 4) == data);
}

// libsndfile reads the file back: mono 16-bit PCM, the same samples.
void checkreadback(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  SF_INFO si{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &si);
  TOOL_CHECK(f != nullptr, sf_strerror(nullptr));
  TOOL_CHECK(si.channels == 1 && si.samplerate == rate && si.frames == static_cast<sf_count_t>(samples.size()));
  TOOL_CHECK(si.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  std::vector<int16_t> back(samples.size());
  const sf_count_t got = sf_readf_short(f, back.data(), si.frames);
  sf_close(f);
  TOOL_CHECK(got == si.frames && back == samples);
}

// The blockvox loader takes the file as its background, with a bank of two
// stages of one sample in each of the 11 sets.
void checkloads(const std::string& wavpath, const std::vector<int16_t>& samples) {
  static MemFile bankfile("bank");
  voxtool::Bytes bank = {2, 0};
  for (int set = 0; set < VOX_SETS; ++set) bank.insert(bank.end(), {1, 0, 100, 0, 200, 0});
  bankfile.set(bank);
  std::vector<int16_t> sr(samples.size());
  const int32_t r = rdtbsrbn16(bankfile.path(), wavpath.c_str(), sr.data(), 0, 0);
  TOOL_CHECK(r == 0, std::to_string(r));
  TOOL_CHECK(srlen == static_cast<int32_t>(samples.size()) && sr == samples);
}

int16_t expected(double mean) {
  if (!std::isfinite(mean)) return 0;
  const double v = static_cast<double>(static_cast<float>(mean)) * 32768.0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(std::lround(v));
}

// The samples of the file as the import reads it, without resampling.
void checkvalues(const std::string& path, const std::vector<int16_t>& samples) {
  SF_INFO si{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &si);
  TOOL_CHECK(f != nullptr && si.channels > 0);
  std::vector<double> frame(static_cast<size_t>(si.channels));
  for (size_t i = 0; i < samples.size(); ++i) {
    TOOL_CHECK(sf_readf_double(f, frame.data(), 1) == 1, "sample " + std::to_string(i));
    double sum = 0.0;
    for (double x : frame) sum += x;
    const int16_t want = expected(sum / si.channels);
    TOOL_CHECK(samples[i] == want, "sample " + std::to_string(i) + ": " + std::to_string(samples[i]) + ", want " +
                                       std::to_string(want) + " (mean " + std::to_string(sum / si.channels) + ")");
  }
  sf_close(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile in("audio"), out("background");
  static constexpr int rates[5] = {0, 8000, 11025, 22050, 44100};
  if (size == 0) return 0;
  const int rate = rates[data[0] % 5];
  in.set(std::vector<uint8_t>(data + 1, data + size));

  // As `vox background import` does it; a recording too short for the
  // loaders is the import's own error.
  voxtool::ImportInfo info;
  std::vector<int16_t> samples;
  try {
    samples = voxtool::importaudio(in.path(), rate, &info);
  } catch (const voxtool::Error&) {
    return 0;
  }
  TOOL_CHECK(samples.size() >= voxtool::kMinBackground, std::to_string(samples.size()));
  const voxtool::Bytes wav = voxtool::canonicalwav(samples, info.outrate);

  if (info.outrate == info.inrate) checkvalues(in.path(), samples);
  checkheader(wav, samples.size(), info.outrate);
  out.set(wav);
  checkreadback(out.path(), samples, info.outrate);
  checkloads(out.path(), samples);
  return 0;
}
