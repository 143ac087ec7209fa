// SPDX-License-Identifier: MIT
#include "wavcheck.h"

#include <cstring>

namespace voxtool {

namespace {

// Every field read below lies inside these first 44 bytes, so the size test in checkwav comes
// before any call to le or tag.
constexpr size_t kHeader = 44;

// Reads `bytes` bytes at `at` as an unsigned little-endian number, building from the last byte
// down: the bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t le(const Bytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// Compares four bytes at `at` with a four-character tag; the caller must make sure at + 4 is
// within b.
bool tag(const Bytes& b, size_t at, const char* t) { return std::memcmp(b.data() + at, t, 4) == 0; }

}  // namespace

WavCheck checkwav(const Bytes& head, int64_t size, int rate, const std::string& rateoption) {
  WavCheck c;
  // The tests run in this order and stop at the first that fails, so `kind` names the earliest
  // problem found.
  if (head.size() < kHeader || !tag(head, 0, "RIFF") || !tag(head, 8, "WAVE")) {
    c.kind = WavKind::notwav;
    return c;
  }
  // In the standard WAV layout: fmt chunk size 16, format 1 (integer PCM), 1 channel, 16 bits per
  // sample, block align 2. The byte rate field is not checked.
  const bool pcm16mono = tag(head, 12, "fmt ") && le(head, 16, 4) == 16 && le(head, 20, 2) == 1 &&
                         le(head, 22, 2) == 1 && le(head, 34, 2) == 16 && le(head, 32, 2) == 2;
  if (!pcm16mono) {
    c.kind = WavKind::notpcm16;
    return c;
  }
  // The data chunk must start at byte 36 and hold exactly the rest of the file: a 1044-byte file
  // needs a data size of 1000. A size below 44 wraps in the unsigned subtraction and can never
  // match a 32-bit field.
  if (!tag(head, 36, "data") || le(head, 40, 4) != static_cast<uint64_t>(size) - kHeader) {
    c.kind = WavKind::chunks;
    c.problem = "has chunks beyond the canonical 44-byte header (or sizes that do not match the file), whose "
                "bytes the loaders would play as samples";
    return c;
  }
  // filerate is filled for a canonical file too, not only for kind rate.
  c.filerate = le(head, 24, 4);
  if (c.filerate != static_cast<int64_t>(rate)) {
    c.kind = WavKind::rate;
    c.problem = "is at " + std::to_string(c.filerate) + " Hz, and the render runs at " + std::to_string(rate) + " Hz (" +
                rateoption + "): it would play at the wrong speed and pitch";
  }
  return c;
}

}  // namespace voxtool
