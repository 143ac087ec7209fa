// SPDX-License-Identifier: MIT
// scorevox: a score file played with a multi-tap echo and transposition,
// pitches in tenths of a hertz. Only what differs from vox::Variant is listed
// here; scorevox.cpp defines the variables and the exports that its public
// header declares. Tests and benchmarks include this header to instantiate
// the engine's templates for scorevox directly.
#pragma once

#include <span>

#include "../core/engine.h"
#include "../core/loader.h"
#include "../core/platform.h"
#include "../core/render.h"
#include "../core/variant.h"
#include "scorevox.h"
#include "voxcodes.h"

namespace {

struct Scorevox : vox::Variant {
  // The score: a file, parsed into tdata by the loader.
  static constexpr vox::Score score = vox::Score::file;
  static std::span<int32_t, VOX_STREAM_SIZE> events() { return tdata; }

  // Pitches in tenths of a hertz, transposed, kept in a float freq.
  static constexpr vox::Pitch pitch = vox::Pitch::tenths;
  static constexpr bool transposes = true;
  using Freq = float;
  static Freq (&freq())[VOX_MAX_SEGMENTS] { return ::freq; }

  // An echo with a tail of SCOREVOX_TAIL_SIZE samples; the host's buffer is
  // cleared when the echo is on.
  static std::span<int16_t, SCOREVOX_TAIL_SIZE> tail() { return tailbuf; }
  static constexpr vox::Clear clear = vox::Clear::with_echo;

  static constexpr vox::LoadCodes load_codes = vox::loadcodes(VOX_SCOREVOX_LOADER_CODES);
  // An invalid event byte gives a code of its own; the end of the file where
  // an event byte is expected (e = -1) gives SCOREVOX_SCORE_ENDS.
  static constexpr vox::ScoreCodes score_codes{.open = SCOREVOX_SCORE_OPEN,
                                               .streamfull = SCOREVOX_STREAM_FULL,
                                               .invalid = [](int32_t e) { return SCOREVOX_INVALID_EVENT(e); }};

  static void on_setup(const vox::RenderArgs& a, int32_t totdel) {
    if (a.tracepos == 0) return;
    const int32_t first = a.numecho > 0 && a.echodel != nullptr ? a.echodel[0] : 0;
    vox::tracemsg(false, "numecho %d,echodel[0] %d,totdel %d", {a.numecho, first, totdel});
  }
};

static_assert(SCOREVOX_INVALID_EVENT(-1) == SCOREVOX_SCORE_ENDS);

}  // namespace
