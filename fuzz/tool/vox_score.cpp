// Score text: what `vox score compile` accepts, `vox score show` gives back
// as text that compiles to the same bytes.
#include "scoretext.h"
#include "toolfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  voxtool::Bytes bin;
  try {
    bin = voxtool::compilescore(toolfuzz::text(data, size), "fuzz.vxs");
  } catch (const voxtool::Error&) {
    return 0;
  }
  TOOL_CHECK(!bin.empty());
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
