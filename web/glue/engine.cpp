// SPDX-License-Identifier: MIT
// What an engine module offers the page beside the library's own exports:
// the trace texts handed to the page instead of the console, the score
// stream for working out phrase lengths and caption times, and the names of
// the result codes. Built once per library (VOX_WEB_SCOREVOX, _BLOCKVOX or
// _DRYVOX); the page calls the library's loader and renderer directly.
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

namespace {

// The page shows the engine's texts in its message list (the console stays
// for real faults).
EM_JS(void, webshow, (const char* text, const char* caption), {
  if (Module["onmessage"]) Module["onmessage"](UTF8ToString(text), UTF8ToString(caption));
});

void VOXCALL forward(const char* text, const char* caption) { webshow(text, caption); }

[[gnu::constructor]] void installhook() { setmsghook(forward); }

struct Code {
  int32_t code;
  const char* name;
};

const char* find(const Code* table, int32_t code) {
  for (const Code* c = table; c->name != nullptr; ++c)
    if (c->code == code) return c->name;
  return "";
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
EMSCRIPTEN_KEEPALIVE const char* webloadcode(int32_t code) {
#if defined(VOX_WEB_SCOREVOX)
  if (code <= SCOREVOX_INVALID_EVENT(149) && code >= SCOREVOX_INVALID_EVENT(0) && code % 100 == 0)
    return "SCOREVOX_INVALID_EVENT";
#endif
  static const Code table[] = {
#if defined(VOX_WEB_SCOREVOX)
      {SCOREVOX_SCORE_OPEN, "SCOREVOX_SCORE_OPEN"},
      {SCOREVOX_BANK_OPEN, "SCOREVOX_BANK_OPEN"},
      {SCOREVOX_BACKGROUND_OPEN, "SCOREVOX_BACKGROUND_OPEN"},
      {SCOREVOX_BACKGROUND_SHORT, "SCOREVOX_BACKGROUND_SHORT"},
      {SCOREVOX_TOO_FEW_STAGES, "SCOREVOX_TOO_FEW_STAGES"},
      {SCOREVOX_TOO_MANY_STAGES, "SCOREVOX_TOO_MANY_STAGES"},
      {SCOREVOX_BAD_LAYOUT, "SCOREVOX_BAD_LAYOUT"},
      {SCOREVOX_TABLE_TOO_LONG, "SCOREVOX_TABLE_TOO_LONG"},
      {SCOREVOX_STREAM_FULL, "SCOREVOX_STREAM_FULL"},
      {SCOREVOX_SCORE_ENDS, "SCOREVOX_SCORE_ENDS"},
#elif defined(VOX_WEB_BLOCKVOX)
      {BLOCKVOX_BANK_OPEN, "BLOCKVOX_BANK_OPEN"},
      {BLOCKVOX_BACKGROUND_OPEN, "BLOCKVOX_BACKGROUND_OPEN"},
      {BLOCKVOX_BACKGROUND_SHORT, "BLOCKVOX_BACKGROUND_SHORT"},
      {BLOCKVOX_TOO_FEW_STAGES, "BLOCKVOX_TOO_FEW_STAGES"},
      {BLOCKVOX_TOO_MANY_STAGES, "BLOCKVOX_TOO_MANY_STAGES"},
      {BLOCKVOX_TABLE_TOO_LONG, "BLOCKVOX_TABLE_TOO_LONG"},
      {BLOCKVOX_BAD_LAYOUT, "BLOCKVOX_BAD_LAYOUT"},
#else
      {DRYVOX_SCORE_OPEN, "DRYVOX_SCORE_OPEN"},
      {DRYVOX_BANK_OPEN, "DRYVOX_BANK_OPEN"},
      {DRYVOX_BACKGROUND_OPEN, "DRYVOX_BACKGROUND_OPEN"},
      {DRYVOX_BACKGROUND_SHORT, "DRYVOX_BACKGROUND_SHORT"},
      {DRYVOX_TOO_FEW_STAGES, "DRYVOX_TOO_FEW_STAGES"},
      {DRYVOX_TOO_MANY_STAGES, "DRYVOX_TOO_MANY_STAGES"},
      {DRYVOX_BAD_LAYOUT, "DRYVOX_BAD_LAYOUT"},
      {DRYVOX_TABLE_TOO_LONG, "DRYVOX_TABLE_TOO_LONG"},
      {DRYVOX_INVALID_EVENT, "DRYVOX_INVALID_EVENT"},
      {DRYVOX_STREAM_FULL, "DRYVOX_STREAM_FULL"},
#endif
      {0, nullptr}};
  return find(table, code);
}

// The header's name of a renderer result below 0.
EMSCRIPTEN_KEEPALIVE const char* webrendercode(int32_t code) {
  static const Code table[] = {{VOX_END_OF_SCORE, "VOX_END_OF_SCORE"},
                               {VOX_BAD_PARAMS, "VOX_BAD_PARAMS"},
                               {VOX_UNPLAYABLE_SET, "VOX_UNPLAYABLE_SET"},
#if defined(VOX_WEB_BLOCKVOX)
                               {BLOCKVOX_EARLY_END, "BLOCKVOX_EARLY_END"},
#endif
                               {0, nullptr}};
  if (code <= VOX_SET_TOO_HIGH(11) && code >= VOX_SET_TOO_HIGH(99) && code % 10 == 0) return "VOX_SET_TOO_HIGH";
  return find(table, code);
}
}
