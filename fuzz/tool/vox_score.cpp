// SPDX-License-Identifier: MIT
// Score text: what `vox score compile` accepts, the scorevox loader reads to
// its end-of-score entry, and `vox score show` gives back as text that
// compiles to the same bytes.
#include "scorevox.h"

#include "fuzzhost.h"
#include "scoretext.h"
#include "toolfuzz.h"

namespace {

using fuzzhost::MemFile;

// The loader reads the whole score: the result is its number of stream
// entries, where the end-of-score entry stands.
void checkloads(const voxtool::Bytes& score) {
  static MemFile scorefile("score"), bankfile("bank"), srfile("background");
  static bool once = false;
  if (!once) {
    voxtool::Bytes bank = {2, 0};
    for (int set = 0; set < VOX_SETS; ++set) bank.insert(bank.end(), {1, 0, 100, 0, 200, 0});
    bankfile.set(bank);
    srfile.set(voxtool::Bytes(44 + 1000, 0));
    once = true;
  }
  scorefile.set(score);
  std::vector<char> captext(score.size() + 1);
  std::vector<int32_t> cappos(score.size() / 2 + 1);
  std::vector<int16_t> srdata(500);
  const int32_t r = rdbin16(scorefile.path(), bankfile.path(), srfile.path(), 0, captext.data(), cappos.data(),
                            srdata.data(), 0, 0);
  TOOL_CHECK(r >= 0 && r < VOX_STREAM_SIZE && tdata[r] == VOX_EVENT_END_OF_SCORE, std::to_string(r));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setmsghook(fuzzhost::msghook);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  voxtool::Bytes bin;
  try {
    bin = voxtool::compilescore(toolfuzz::text(data, size), "fuzz.vxs");
  } catch (const voxtool::Error&) {
    return 0;
  }
  TOOL_CHECK(!bin.empty());
  checkloads(bin);
  std::string shown;
  try {
    shown = voxtool::showscore(bin, 0, "fuzz.bin");
  } catch (const voxtool::Error& e) {
    toolfuzz::fail("show refuses a compiled score", e.what());
  }
  voxtool::Bytes again;
  try {
    again = voxtool::compilescore(shown, "shown.vxs");
  } catch (const voxtool::Error& e) {
    toolfuzz::fail("the shown text does not compile", e.what());
  }
  TOOL_CHECK(again == bin, shown);
  return 0;
}
