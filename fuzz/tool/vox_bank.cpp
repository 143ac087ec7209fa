// SPDX-License-Identifier: MIT
// Bank text: what `vox bank build` accepts is a bank that the loaders take,
// and `vox bank show` gives it back as text that builds the same bytes.
#include "banktext.h"
#include "toolfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  voxtool::Bytes bin;
  int nsets = 0;
  try {
    const voxtool::Bank bank = voxtool::parsebank(toolfuzz::text(data, size), "fuzz.vxb");
    nsets = static_cast<int>(bank.sets.size());
    bin = voxtool::encodebank(bank);
  } catch (const voxtool::Error&) {
    return 0;
  }
  std::string shown;
  try {
    shown = voxtool::showbank(voxtool::decodebank(bin, nsets, "fuzz.bin"));
  } catch (const voxtool::Error& e) {
    toolfuzz::fail("a built bank is refused", e.what());
  }
  voxtool::Bytes again;
  try {
    again = voxtool::encodebank(voxtool::parsebank(shown, "shown.vxb"));
  } catch (const voxtool::Error& e) {
    toolfuzz::fail("the shown text does not build", e.what());
  }
  TOOL_CHECK(again == bin, shown);
  return 0;
}
