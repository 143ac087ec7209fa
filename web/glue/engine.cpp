// SPDX-License-Identifier: MIT
// What an engine module offers the page beside the library's own exports:
// the trace texts handed to the page instead of the console, the score
// stream for working out phrase lengths and caption times, and the names
// and texts of the result codes from voxcodes.h. Built once per library
// (VOX_WEB_SCOREVOX, _BLOCKVOX or _DRYVOX); the page calls the library's
// loader and renderer directly.
#include <emscripten.h>

#include <cstdint>

#if defined(VOX_WEB_SCOREVOX)
#include "scorevox.h"
#elif defined(VOX_WEB_BLOCKVOX)
#include "blockvox.h"
#elif defined(VOX_WEB_DRYVOX)
#include "dryvox.h"
#else
#error "say which library the module holds"
#endif
#include "voxcodes.h"

namespace {

// The page shows the engine's texts in its message list (the console stays
// for real faults).
EM_JS(void, webshow, (const char* text, const char* caption), {
  if (Module["onmessage"]) Module["onmessage"](UTF8ToString(text), UTF8ToString(caption));
});

void VOXCALL forward(const char* text, const char* caption) { webshow(text, caption); }

[[gnu::constructor]] void installhook() { setmsghook(forward); }

#if defined(VOX_WEB_SCOREVOX)
constexpr const voxcode* kLoaderCodes = VOX_SCOREVOX_LOADER_CODES;
constexpr const voxcode* kRendererCodes = VOX_SCOREVOX_RENDERER_CODES;
#elif defined(VOX_WEB_BLOCKVOX)
constexpr const voxcode* kLoaderCodes = VOX_BLOCKVOX_LOADER_CODES;
constexpr const voxcode* kRendererCodes = VOX_BLOCKVOX_RENDERER_CODES;
#else
constexpr const voxcode* kLoaderCodes = VOX_DRYVOX_LOADER_CODES;
constexpr const voxcode* kRendererCodes = VOX_DRYVOX_RENDERER_CODES;
#endif

const char* nameof(const voxcode* table, int32_t code) {
  const voxcode* row = voxcode_find(table, code);
  return row == nullptr ? "" : row->name;
}

const char* textof(const voxcode* table, int32_t code) {
  const voxcode* row = voxcode_find(table, code);
  return row == nullptr ? "" : row->text;
}

}  // namespace

extern "C" {

// The score event stream that the loader filled (null in blockvox, which
// reads its blocks from the host).
EMSCRIPTEN_KEEPALIVE const int32_t* webstream() {
#if defined(VOX_WEB_BLOCKVOX)
  return nullptr;
#else
  return tdata;
#endif
}

EMSCRIPTEN_KEEPALIVE int32_t webstreamsize() { return VOX_STREAM_SIZE; }

// The renderer's result at the end of the score.
EMSCRIPTEN_KEEPALIVE int32_t webendofscore() { return VOX_END_OF_SCORE; }

// Samples of the echo tail (0: no echo), which bounds the echo taps.
EMSCRIPTEN_KEEPALIVE int32_t webtailsize() {
#if defined(VOX_WEB_SCOREVOX)
  return SCOREVOX_TAIL_SIZE;
#elif defined(VOX_WEB_BLOCKVOX)
  return BLOCKVOX_TAIL_SIZE;
#else
  return 0;
#endif
}

// The header's name of a loader result; "" for a count or an unknown code.
EMSCRIPTEN_KEEPALIVE const char* webloadcode(int32_t code) { return nameof(kLoaderCodes, code); }

// The header's name of a renderer result below 0.
EMSCRIPTEN_KEEPALIVE const char* webrendercode(int32_t code) { return code < 0 ? nameof(kRendererCodes, code) : ""; }

// What a loader or renderer result means, in words ("" as for the names).
EMSCRIPTEN_KEEPALIVE const char* webloadtext(int32_t code) { return textof(kLoaderCodes, code); }
EMSCRIPTEN_KEEPALIVE const char* webrendertext(int32_t code) { return code < 0 ? textof(kRendererCodes, code) : ""; }
}
