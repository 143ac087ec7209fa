// SPDX-License-Identifier: MIT
// Blocks text for `vox render-blocks`: every block the tool makes is whole
// events, one after another, closed by an end of phrase or an end of score
// in its last word and nowhere before, as the renderer reads a block.
#include "scoretext.h"
#include "toolfuzz.h"
#include "voxdefs.h"

namespace {

// The words of the event that starts with code, or 0 for a code that
// blocks do not hold.
size_t eventlength(int16_t code) {
  if (code == VOX_EVENT_CAPTION) return 1;
  if (code == VOX_EVENT_REST) return 2;
  if (code > VOX_EVENT_NOTE(0) && code <= VOX_EVENT_NOTE(VOX_MAX_SEGMENTS))
    return 3 * static_cast<size_t>(code - VOX_EVENT_NOTE(0)) + 1;
  return 0;
}

void checkblock(const std::vector<int16_t>& b) {
  size_t i = 0;
  while (i + 1 < b.size()) {
    const size_t len = eventlength(b[i]);
    TOOL_CHECK(len > 0, "word " + std::to_string(i) + " is " + std::to_string(b[i]));
    i += len;
  }
  TOOL_CHECK(i + 1 == b.size(), "an event runs into the block's last word");
  TOOL_CHECK(b.back() == VOX_EVENT_END_OF_PHRASE || b.back() == VOX_EVENT_END_OF_SCORE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::vector<int16_t>> blocks;
  std::vector<int> lines;
  try {
    blocks = voxtool::compileblocks(toolfuzz::text(data, size), "fuzz.txt", &lines);
  } catch (const voxtool::Error&) {
    return 0;
  }
  TOOL_CHECK(lines.size() == blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    TOOL_CHECK(lines[k] >= 1 && (k == 0 || lines[k] > lines[k - 1]));
    checkblock(blocks[k]);
  }
  return 0;
}
