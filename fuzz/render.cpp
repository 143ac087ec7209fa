// SPDX-License-Identifier: MIT
// The renderer on a fuzzed engine state, several calls in a row. Compiled
// once per library (see library.h); only the call through the library's
// export is written per library.
#include "library.h"
#include "renderfuzz.h"

namespace {

struct Exports {
  static int32_t render(const fuzzhost::Call& k) {
    const fuzzhost::CallArgs& c = *k.c;
#if defined(VOX_LIB_SCOREVOX)
    return wrtbin16(c.restart, c.startpos, k.out, c.bufbytes, k.sr, c.samprate, c.envtype, c.srweight, c.transnum,
                    c.transden, c.numecho, k.del, k.gain, c.tracepos);
#elif defined(VOX_LIB_BLOCKVOX)
    return dwrblk16bin(k.block, k.out, c.bufbytes, k.sr, c.samprate, c.envtype, c.srweight, c.numecho, k.del,
                       c.tracepos, k.gain);
#else
    // spare carries a fuzzed value: it is not read.
    return wtalbin16(c.restart, c.srreset, c.startpos, k.out, c.bufbytes, k.sr, c.samprate, c.envtype, c.srweight,
                     c.transnum, c.transden, c.tracepos);
#endif
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzhost::renderfuzz<Exports>(data, size);
}
