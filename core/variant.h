// SPDX-License-Identifier: MIT
// What a library is, as far as the shared engine cares: the defaults that a
// library's traits type starts from, and the vocabulary it uses to say how it
// differs. Each library's traits.h derives from Variant and lists only what
// it changes, so the three traits files side by side show every difference.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine.h"
#include "voxcodes.h"

namespace vox {

// Where the renderer's score comes from: tdata, filled by the loader from a
// score file, or a block of 16-bit words that the host hands in with every
// call (read from its first word, a caption code skipped alone).
enum class Score { file, block };

// The unit of the pitch words: whole hertz or tenths of a hertz.
enum class Pitch { hertz, tenths };

// Whether the renderer clears the host's buffer before it writes.
enum class Clear { never, with_echo, always };

enum class Form { note, rest };     // how the echo treats a sample
enum class Part { steady, glide };  // which part of a segment a note sample is in

// Everything a renderer call is given; the arguments a library lacks keep
// their defaults.
struct RenderArgs {
  int32_t restart = 0;
  int32_t startpos = 0;
  int32_t srreset = 0;
  const int16_t* blkdata = nullptr;
  int16_t* sampdata = nullptr;
  int32_t bufbytes = 0;
  const int16_t* srdata = nullptr;
  int32_t samprate = 0;
  int32_t envtype = 0;
  int32_t srweight = 0;
  int32_t transnum = 0;
  int32_t transden = 0;
  int32_t numecho = 0;
  const int16_t* echodel = nullptr;
  const float* echogain = nullptr;
  int32_t tracepos = 0;
};

// A call that ends at its first playable event when the diagnostics switch
// has this value, with this result.
struct EarlyEnd {
  int32_t tracepos;
  int32_t code;
};

// The loader's results for what every library loads: bank and background.
struct LoadCodes {
  int32_t bankopen;
  int32_t sropen;
  int32_t srshort;
  int32_t toofew;
  int32_t toomany;
  int32_t toolong;
  int32_t badlayout;
};

// A library's loader codes, read from its table in voxcodes.h by what each
// code says.
constexpr LoadCodes loadcodes(const voxcode* table) {
  return {.bankopen = voxcode_of(table, VOX_ROLE_BANK_OPEN),
          .sropen = voxcode_of(table, VOX_ROLE_BACKGROUND_OPEN),
          .srshort = voxcode_of(table, VOX_ROLE_BACKGROUND_SHORT),
          .toofew = voxcode_of(table, VOX_ROLE_TOO_FEW_STAGES),
          .toomany = voxcode_of(table, VOX_ROLE_TOO_MANY_STAGES),
          .toolong = voxcode_of(table, VOX_ROLE_TABLE_TOO_LONG),
          .badlayout = voxcode_of(table, VOX_ROLE_BAD_LAYOUT)};
}

// The loader's results for the score file, in the libraries that read one.
struct ScoreCodes {
  int32_t open;
  int32_t streamfull;
  int32_t (*invalid)(int32_t e);  // e: the event byte, -1 at the end of the file
};

// How the loader words and shows its trace texts.
struct LoadTexts {
  bool intomsg;             // every trace text is also kept in msg
  bool srlen_unchecked;     // "srlen %ld" comes before the length is checked
  const char* srpos;        // the text of one background byte
  const char* srshort;      // a box shown for a short background, whatever tracepos
  const char* stagecount;   // a text shown for a refused stage count, whatever tracepos
};

// Trace hooks of the renderer that show nothing; a library's traits hide
// those it shows.
struct NoTrace {
  static void on_setup(const RenderArgs&, int32_t /*totdel*/) {}
  static void on_cleared(int32_t /*tracepos*/) {}
  static void on_event(int32_t /*tracepos*/, int32_t /*code*/, int32_t /*datapos*/) {}
  static void on_rest_sample(int32_t /*tracepos*/, int32_t /*numecho*/, bool /*echo*/, int32_t /*samppos*/,
                             const int16_t* /*sampdata*/) {}
  template <class F>
  static void on_note_read(int32_t /*tracepos*/, int32_t /*datapos*/, F /*freq0*/, int32_t /*totdur*/) {}
  static void on_note_totsamp(int32_t /*tracepos*/, int32_t /*datapos*/, int32_t /*totsamp*/) {}
  static void on_note_sample(int32_t /*tracepos*/, Part, int32_t /*samppos*/, int32_t /*val*/, int32_t /*srcnt*/) {}
};

// The defaults: pitches in hertz without transposition, no echo and no tail,
// the host's buffer never cleared, no early end, no background restart, and
// the loader's texts kept in msg. A library's traits must add its score
// source (score, and events() for a score file), freq and its result codes.
struct Variant : NoTrace {
  static constexpr Pitch pitch = Pitch::hertz;
  static constexpr bool transposes = false;
  static constexpr Clear clear = Clear::never;
  static constexpr std::optional<EarlyEnd> early_end = std::nullopt;
  static constexpr bool srreset = false;
  static std::span<int16_t, 0> tail() { return {}; }
  static constexpr LoadTexts load_texts{.intomsg = true,
                                        .srlen_unchecked = false,
                                        .srpos = "srcnt %ld,SRDAT %u",
                                        .srshort = nullptr,
                                        .stagecount = nullptr};
};

}  // namespace vox
