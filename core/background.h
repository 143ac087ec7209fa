// SPDX-License-Identifier: MIT
// The looping background recording, and the background alone: what a rest
// and the silent end of a note store.
#pragma once

#include <cstdint>

namespace vox {

// The looping background recording and the position of its next sample. A
// recording of no length, or none at all, is silence; the position wraps at
// srlen all the same.
struct Background {
  const int16_t* data;
  int32_t len;
  int32_t pos;
  int32_t next() {
    const int32_t v = data != nullptr ? data[pos] : 0;
    if (++pos >= len) pos = 0;
    return v;
  }
  // next() where the caller knows that data is not null.
  int32_t next_present() {
    const int32_t v = data[pos];
    if (++pos >= len) pos = 0;
    return v;
  }
  // k samples of the background alone, weighted and divided as a rest and
  // a note's silent end store them, in runs up to the loop's end.
  void alone(int16_t* out, int32_t k, int32_t srweight, int32_t divisor);
};

}  // namespace vox
