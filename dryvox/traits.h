// SPDX-License-Identifier: MIT
// dryvox: a score file played with transposition and without echo, pitches
// in hertz; the host can restart the background. Only what differs from
// vox::Variant is listed here; dryvox.cpp defines the variables and the
// exports that its public header declares. Tests and benchmarks include this
// header to instantiate the engine's templates for dryvox directly.
#pragma once

#include <span>

#include "../core/engine.h"
#include "../core/loader.h"
#include "../core/platform.h"
#include "../core/render.h"
#include "../core/variant.h"
#include "dryvox.h"
#include "voxcodes.h"

namespace {

struct Dryvox : vox::Variant {
  // The score: a file, parsed into tdata by the loader.
  static constexpr vox::Score score = vox::Score::file;
  static std::span<int32_t, VOX_STREAM_SIZE> events() { return tdata; }

  // Pitches in hertz, transposed, kept in a float freq.
  static constexpr bool transposes = true;
  using Freq = float;
  static Freq (&freq())[VOX_MAX_SEGMENTS] { return ::freq; }

  // srreset restarts the background from its first sample.
  static constexpr bool srreset = true;

  static constexpr vox::LoadCodes load_codes = vox::loadcodes(VOX_DRYVOX_LOADER_CODES);
  // Every invalid event byte, and the end of the file where one is expected,
  // give the same code.
  static constexpr vox::ScoreCodes score_codes{.open = DRYVOX_SCORE_OPEN,
                                               .streamfull = DRYVOX_STREAM_FULL,
                                               .invalid = [](int32_t) { return DRYVOX_INVALID_EVENT; }};
};

}  // namespace
