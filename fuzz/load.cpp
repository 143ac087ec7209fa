// The loader on fuzzed score, bank and background files, then a few renderer
// calls on what it loaded. Compiled once per library (see library.h); only
// the calls through the library's exports are written per library.
#include "library.h"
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

  // A score-file library plays the loaded stream from its start; blockvox
  // plays one note on every set, the upper sets at the second call.
  static int32_t render(bool first, int16_t* out, int32_t bufbytes, const int16_t* sr, int32_t samprate,
                        int32_t envtype) {
    static const int16_t delays[2] = {40, 25};
    static const float gains[2] = {0.5f, 0.25f};
#if defined(VOX_LIB_SCOREVOX)
    return wrtbin16(first, 0, out, bufbytes, sr, samprate, envtype, 5, 3, 2, 2, delays, gains, 0);
#elif defined(VOX_LIB_BLOCKVOX)
    // Sets 0..10, two segments each with a glide.
    static const int16_t low[] = {152, 900, 440, 5, 3, 660, 5, 152, 501, 220, 4, 2, 110, 4,
                                  152, 302, 880, 3, 3, 440, 3, 152, 903, 55, 2, 2, 70, 2,
                                  152, 904, 1000, 2, 2, 20, 2, 152, 905, 300, 2, 2, 330, 2, 149};
    static const int16_t high[] = {152, 906, 440, 5, 3, 660, 5, 152, 507, 220, 4, 2, 110, 4,
                                   152, 308, 880, 3, 3, 440, 3, 152, 909, 55, 2, 2, 70, 2,
                                   152, 910, 1000, 2, 2, 20, 2, 150, 3, 149};
    return dwrblk16bin(first ? low : high, out, bufbytes, sr, samprate, envtype, 5, 2, delays, 0, gains);
#else
    (void)delays, (void)gains;
    return wtalbin16(first, first, 0, out, bufbytes, sr, samprate, envtype, 5, 3, 2, 0);
#endif
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzhost::loadfuzz<Exports>(data, size);
}
