// SPDX-License-Identifier: MIT
// The loader on fuzzed score, bank and background files, then a few renderer
// calls on what it loaded. Compiled once per library (see library.h); only
// the calls through the library's exports are written per library.
#include "library.h"
#include "fuzzinput.h"
#include "loadfuzz.h"

namespace {

struct Exports {
  static int32_t load(const char* score, const char* bank, const char* sr, int32_t offset, char* captext,
                      int32_t* cappos, void* srdata, int32_t layout, int32_t tracepos) {
#if defined(VOX_LIB_SCOREVOX)
    return rdbin16(score, bank, sr, offset, captext, cappos, srdata, layout, tracepos);
#elif defined(VOX_LIB_BLOCKVOX)
    (void)score, (void)offset, (void)captext, (void)cappos;
    return rdtbsrbn16(bank, sr, srdata, layout, tracepos);
#else
    return rdtalbin16(score, bank, sr, offset, captext, cappos, srdata, layout, tracepos);
#endif
  }

  // What a loader target plays after a load that asks for it
  // (fuzzinput.h): a score-file library the loaded stream from its start,
  // blockvox one note on every set, the upper sets at the second call.
  static int32_t render(bool first, int16_t* out, int32_t bufbytes, const int16_t* sr, int32_t samprate,
                        int32_t envtype) {
    using namespace fuzzinput;
#if defined(VOX_LIB_SCOREVOX)
    return wrtbin16(first, 0, out, bufbytes, sr, samprate, envtype, 5, 3, 2, 2, kAfterLoadDelays, kAfterLoadGains, 0);
#elif defined(VOX_LIB_BLOCKVOX)
    return dwrblk16bin(first ? kAfterLoadLowSets : kAfterLoadHighSets, out, bufbytes, sr, samprate, envtype, 5, 2,
                       kAfterLoadDelays, 0, kAfterLoadGains);
#else
    return wtalbin16(first, first, 0, out, bufbytes, sr, samprate, envtype, 5, 3, 2, 0);
#endif
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzhost::loadfuzz<Exports>(data, size);
}
