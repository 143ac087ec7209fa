// SPDX-License-Identifier: MIT
#include "audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs.h"
#include "wavfile.h"

namespace voxtool {

namespace {

// The longest recording whose file a loader can take (its length in 31 bits).
constexpr size_t kMaxBackground = (0x7FFFFFFF - kWavHeader) / 2;
// The highest rate vox render plays.
constexpr int kMaxRate = 192000;

// Closes the SNDFILE when importopen returns or throws, so an Error from mixdown or resample still
// closes it; it is built only after the null check.
struct Closer {
  SNDFILE* f;
  ~Closer() { sndfile().close(f); }
};

// The file's frames mixed down to one channel, in chunks: a header that
// claims more frames than there are costs nothing.
std::vector<float> mixdown(SNDFILE* f, const SF_INFO& si, const std::string& name) {
  // Bounds the channel count before it sizes the chunk buffer (4096 frames × channels doubles),
  // and rejects a rate below 1, which resample would divide by.
  if (si.channels < 1 || si.channels > 1024 || si.samplerate < 1)
    throw Error(name + ": " + std::to_string(si.channels) + " channels at " + std::to_string(si.samplerate) +
                " Hz is not audio vox can import");
  const auto channels = static_cast<size_t>(si.channels);
  std::vector<double> chunk(4096 * channels);
  std::vector<float> mono;
  for (;;) {
    // Reads up to 4096 frames at a time; 0 ends the file and a negative count a failure, which is
    // told apart by sf_error after the loop.
    const sf_count_t got = sndfile().readf_double(f, chunk.data(), 4096);
    if (got <= 0) break;
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
      double sum = 0.0;
      for (size_t c = 0; c < channels; ++c) sum += chunk[i * channels + c];
      // Each frame becomes the mean of its channels; NaN or infinite values become silence.
      const double v = sum / static_cast<double>(channels);
      mono.push_back(std::isfinite(v) ? static_cast<float>(v) : 0.0f);
    }
    // Checked after each chunk, against four times the output limit, so reading stops early on a
    // huge stream; the exact limit is applied in importopen after any resampling.
    if (mono.size() > kMaxBackground * 4) throw Error(name + ": too long for a background recording");
  }
  if (sndfile().error(f) != SF_ERR_NO_ERROR) throw Error(name + ": read error (" + sndfile().strerror(f) + ")");
  return mono;
}

std::vector<float> resample(std::vector<float> mono, int from, int to, const std::string& name) {
  // Output rate over input rate: 44100 to 16000 gives about 0.363. Ratios outside what
  // libsamplerate accepts are refused before any allocation.
  const double ratio = static_cast<double>(to) / from;
  if (samplerate().is_valid_ratio(ratio) == 0)
    throw Error(name + ": cannot resample from " + std::to_string(from) + " to " + std::to_string(to) +
                " Hz (at most a factor of 256)");
  // ceil(length × ratio) plus 16 spare frames: 1000 samples at ratio 0.5 give room for 516; the
  // size is checked against twice the limit before the buffer is made.
  const double outlen = std::ceil(static_cast<double>(mono.size()) * ratio) + 16;
  if (outlen > static_cast<double>(kMaxBackground) * 2) throw Error(name + ": too long for a background recording");
  std::vector<float> out(static_cast<size_t>(outlen));
  SRC_DATA d{};
  d.data_in = mono.data();
  d.input_frames = static_cast<long>(mono.size());
  d.data_out = out.data();
  d.output_frames = static_cast<long>(out.size());
  d.src_ratio = ratio;
  // One channel, highest sinc quality; output_frames_gen then tells how many frames were really
  // written, and the resize drops the spare room.
  const int err = samplerate().simple(&d, SRC_SINC_BEST_QUALITY, 1);
  if (err != 0) throw Error(name + ": cannot resample (" + samplerate().strerror(err) + ")");
  out.resize(static_cast<size_t>(d.output_frames_gen));
  return out;
}

std::vector<int16_t> importopen(SNDFILE* f, const SF_INFO& si, const std::string& name, int rate,
                                ImportInfo* info) {
  if (f == nullptr) throw Error(name + ": cannot read as audio (" + sndfile().strerror(nullptr) + ")");
  const Closer closer{f};
  std::vector<float> mono = mixdown(f, si, name);
  // A rate of 0 keeps the file's own rate.
  const int outrate = rate != 0 ? rate : si.samplerate;
  if (outrate > kMaxRate)
    throw Error(name + ": " + std::to_string(outrate) + " Hz is above the " + std::to_string(kMaxRate) +
                " Hz that vox render plays; give --rate");
  // Resampling is skipped when the rates agree or there is nothing to resample; an empty result
  // then fails the minimum check below.
  if (outrate != si.samplerate && !mono.empty()) mono = resample(std::move(mono), si.samplerate, outrate, name);
  // The length limits are checked after resampling, because resampling changes the sample count.
  if (mono.size() < kMinBackground)
    throw Error(name + ": " + std::to_string(mono.size()) + " samples; the loaders need at least " +
                std::to_string(kMinBackground) + " (1000 data bytes)");
  if (mono.size() > kMaxBackground) throw Error(name + ": too long for a background recording");
  std::vector<int16_t> samples(mono.size());
  // libsndfile scales 16-bit samples by 1/32768 into floats: the inverse
  // gives them back exactly.
  for (size_t i = 0; i < mono.size(); ++i)
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(static_cast<double>(mono[i]) * 32768.0, -32768.0, 32767.0)));
  // info is written only on success; inframes is the header's frame count, which may differ from
  // the frames actually read.
  if (info != nullptr) *info = {static_cast<int64_t>(si.frames), si.samplerate, si.channels, outrate};
  return samples;
}

// libsndfile's virtual file over a byte buffer.
struct Memory {
  // Borrowed, so the buffer must outlive the SNDFILE opened over it.
  const Bytes* bytes;
  // The read position, always kept within 0 and the buffer's length.
  sf_count_t at = 0;
};
sf_count_t memlength(void* m) { return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes->size()); }
sf_count_t memseek(sf_count_t offset, int whence, void* m) {
  auto* mem = static_cast<Memory*>(m);
  // SEEK_CUR counts from the position, SEEK_END from the end, any other whence from 0; the result
  // is clamped, so seeking past either end stops there.
  const sf_count_t base = whence == SEEK_CUR ? mem->at : whence == SEEK_END ? memlength(m) : 0;
  mem->at = std::clamp<sf_count_t>(base + offset, 0, memlength(m));
  return mem->at;
}
sf_count_t memread(void* ptr, sf_count_t count, void* m) {
  auto* mem = static_cast<Memory*>(m);
  // Copies what remains or `count` bytes, whichever is fewer; a negative count reads nothing.
  const sf_count_t n = std::clamp<sf_count_t>(memlength(m) - mem->at, 0, std::max<sf_count_t>(count, 0));
  std::memcpy(ptr, mem->bytes->data() + mem->at, static_cast<size_t>(n));
  mem->at += n;
  return n;
}
// Files are opened for reading only, so writes report 0 bytes.
sf_count_t memwrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memtell(void* m) { return static_cast<Memory*>(m)->at; }

}  // namespace

// A failed open gives null, which importopen reports with sf_strerror(nullptr).
std::vector<int16_t> importaudio(const std::string& path, int rate, ImportInfo* info) {
  SF_INFO si{};
  SNDFILE* f = sndfile().open(path.c_str(), SFM_READ, &si);
  return importopen(f, si, path, rate, info);
}

std::vector<int16_t> importaudio(const Bytes& file, const std::string& name, int rate, ImportInfo* info) {
  // The callbacks in SF_VIRTUAL_IO's order: length, seek, read, write, tell.
  SF_VIRTUAL_IO io{memlength, memseek, memread, memwrite, memtell};
  Memory mem{&file};
  SF_INFO si{};
  SNDFILE* f = sndfile().open_virtual(&io, SFM_READ, &si, &mem);
  return importopen(f, si, name, rate, info);
}

// Each sample is appended low byte first: -2 is 0xFFFE and becomes FE FF.
Bytes canonicalwav(const std::vector<int16_t>& samples, int rate) {
  Bytes b = wavheader(static_cast<int64_t>(samples.size()), rate);
  b.reserve(b.size() + 2 * samples.size());
  for (int16_t s : samples) {
    const auto v = static_cast<uint16_t>(s);
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
  }
  return b;
}

// Only the header's format, channels and rate are needed, so the file is closed at once;
// SFC_GET_FORMAT_INFO then looks up the names of the major and sub formats, with fallbacks when a
// name is null.
std::string describeaudio(const std::string& path) {
  SF_INFO si{};
  const Sndfile& sf = sndfile();
  SNDFILE* f = sf.open(path.c_str(), SFM_READ, &si);
  if (f == nullptr) return "";
  sf.close(f);
  SF_FORMAT_INFO major{si.format & SF_FORMAT_TYPEMASK, nullptr, nullptr};
  sf.command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
  SF_FORMAT_INFO sub{si.format & SF_FORMAT_SUBMASK, nullptr, nullptr};
  sf.command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
  const std::string channels = si.channels == 1 ? "mono" : si.channels == 2 ? "stereo"
                                                                         : std::to_string(si.channels) + " channels";
  return std::string("a ") + (sub.name != nullptr ? sub.name : "?") + " " +
         (major.name != nullptr ? major.name : "audio") + " file, " + channels + ", at " +
         std::to_string(si.samplerate) + " Hz";
}

}  // namespace voxtool
