// SPDX-License-Identifier: MIT
// blockvox: score blocks handed in by the host with every call, played with a
// multi-tap echo, pitches in whole hertz. Only what differs from vox::Variant
// is listed here; blockvox.cpp defines the variables and the exports that its
// public header declares. Tests and benchmarks include this header to
// instantiate the engine's templates for blockvox directly.
#pragma once

#include <span>

#include "../core/engine.h"
#include "../core/loader.h"
#include "../core/platform.h"
#include "../core/render.h"
#include "../core/variant.h"
#include "blockvox.h"
#include "voxcodes.h"

namespace {

using vox::tracemsg;

struct Blockvox : vox::Variant {
  // The score: the host's block, from its first word at every call.
  static constexpr vox::Score score = vox::Score::block;

  // Pitches in whole hertz, kept in an integer freq.
  using Freq = int32_t;
  static Freq (&freq())[VOX_MAX_SEGMENTS] { return ::freq; }

  // An echo with a tail of BLOCKVOX_TAIL_SIZE samples; the host's buffer is
  // cleared at every call.
  static std::span<int16_t, BLOCKVOX_TAIL_SIZE> tail() { return tailbuf; }
  static constexpr vox::Clear clear = vox::Clear::always;

  // The diagnostics switch BLOCKVOX_EARLY_END_TRACE ends a call at its first
  // playable event.
  static constexpr std::optional<vox::EarlyEnd> early_end =
      vox::EarlyEnd{.tracepos = BLOCKVOX_EARLY_END_TRACE, .code = BLOCKVOX_EARLY_END};

  static constexpr vox::LoadCodes load_codes = vox::loadcodes(VOX_BLOCKVOX_LOADER_CODES);
  // The loader's texts stay out of msg; a short background and a refused
  // stage count are shown whatever tracepos.
  static constexpr vox::LoadTexts load_texts{.intomsg = false,
                                             .srlen_unchecked = true,
                                             .srpos = "srpos %ld,SRDAT %u",
                                             .srshort = "SrFile Err,",
                                             .stagecount = "numtb %d"};

  static void on_setup(const vox::RenderArgs& a, int32_t) {
    if (a.tracepos == 0) return;
    const int32_t first = a.bufbytes / 2 >= 1 ? a.sampdata[0] : 0;
    tracemsg(false, "start,srlen %ld,sampdata[0] %d", {srlen, first});
  }
  static void on_cleared(int32_t tracepos) {
    if (tracepos != 0) tracemsg(false, "sampdata cleared", {});
  }
  static void on_event(int32_t tracepos, int32_t code, int32_t pos) {
    if (tracepos != 0 && pos <= 7) tracemsg(false, "code %d,datapos %d", {code, pos});
  }
  static void on_rest_sample(int32_t tracepos, int32_t numecho, bool echo, int32_t samppos, const int16_t* sampdata) {
    if (tracepos <= 0 || samppos > 4) return;
    tracemsg(false, "numecho %d,samppos %d", {numecho, samppos});
    if (!echo) tracemsg(false, "In else part, %ld", {static_cast<int64_t>(reinterpret_cast<intptr_t>(sampdata))});
  }
  static void on_note_read(int32_t tracepos, int32_t pos, int32_t freq0, int32_t totdur) {
    if (tracepos != 0 && pos <= 7) tracemsg(false, "freq[0] %d,totdur %d", {freq0, totdur});
  }
  static void on_note_totsamp(int32_t tracepos, int32_t pos, int32_t totsamp) {
    if (tracepos != 0 && pos <= 7) tracemsg(false, "totsamp %ld", {totsamp});
  }
  static void on_note_sample(int32_t tracepos, vox::Part part, int32_t samppos, int32_t val, int32_t bgpos) {
    if (part == vox::Part::steady && tracepos != 0 && samppos <= 7)
      tracemsg(false, "samppos %ld,val %d,srcnt %ld ", {samppos, val, bgpos});
  }
};

}  // namespace
