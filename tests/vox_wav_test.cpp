// SPDX-License-Identifier: MIT
// The WAV headers that vox writes: the canonical 44 bytes while the data's
// size fits in 32 bits, RF64 beyond, byte by byte as worked out by hand; and
// libsndfile reads an RF64 file back (without writing 4 GiB: the RF64 form
// is asked for on a short one).
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wavfile.h"

using voxtool::Bytes;

namespace {

Bytes tag(const char* t) { return Bytes(t, t + 4); }
Bytes le(uint64_t v, int bytes) {
  Bytes b;
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// fmt: PCM, mono, 8000 per second, 16000 bytes per second, 2-byte frames of 16 bits.
Bytes fmt8000() { return cat({tag("fmt "), le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2)}); }

}  // namespace

TEST(WavHeader, CanonicalWhileTheSizesFit) {
  // 3 samples: 6 data bytes, RIFF size 36 + 6.
  EXPECT_EQ(voxtool::wavheader(3, 8000), cat({tag("RIFF"), le(42, 4), tag("WAVE"), fmt8000(), tag("data"), le(6, 4)}));
  // The largest: RIFF size 36 + 2 x 2147483629 = 4294967294, one below -1.
  const Bytes last = voxtool::wavheader(2147483629, 8000);
  ASSERT_EQ(last.size(), 44u);
  EXPECT_EQ(Bytes(last.begin() + 4, last.begin() + 8), le(4294967294u, 4));
  EXPECT_EQ(Bytes(last.begin() + 40, last.end()), le(4294967258u, 4));
  EXPECT_TRUE(voxtool::fitswav(2147483629));
  EXPECT_FALSE(voxtool::fitswav(2147483630));
}

TEST(WavHeader, Rf64PastFourGibibytes) {
  // 2147483630 samples: 4294967260 data bytes; RIFF size 72 + that =
  // 4294967332 = 0x1'00000024; -1 in both 32-bit sizes.
  const int64_t n = 2147483630;
  EXPECT_EQ(voxtool::wavheader(n, 8000),
            cat({tag("RF64"), le(0xFFFFFFFF, 4), tag("WAVE"), tag("ds64"), le(28, 4), le(0x100000024, 8),
                 le(4294967260u, 8), le(2147483630u, 8), le(0, 4), fmt8000(), tag("data"), le(0xFFFFFFFF, 4)}));
  // 2^40 samples: sizes far past 2^32 are held whole.
  const Bytes big = voxtool::wavheader(int64_t{1} << 40, 192000);
  EXPECT_EQ(Bytes(big.begin() + 28, big.begin() + 36), le(uint64_t{1} << 41, 8));
}

TEST(WavHeader, LibsndfileReadsTheRf64Form) {
  char name[] = "/tmp/voxrf64.XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  Bytes file = voxtool::wavheader(3, 8000, true);
  ASSERT_EQ(file.size(), 80u);
  for (int v : {1000, -2000, 32767}) {
    const Bytes s = le(static_cast<uint16_t>(v), 2);
    file.insert(file.end(), s.begin(), s.end());
  }
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fd);
  SF_INFO info{};
  SNDFILE* f = sf_open(name, SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.frames, 3);
  EXPECT_EQ(info.samplerate, 8000);
  EXPECT_EQ(info.channels, 1);
  std::vector<int16_t> got(3);
  EXPECT_EQ(sf_read_short(f, got.data(), 3), 3);
  EXPECT_EQ(got, (std::vector<int16_t>{1000, -2000, 32767}));
  sf_close(f);
  std::remove(name);
}
