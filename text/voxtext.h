// SPDX-License-Identifier: MIT
// voxtext: the text forms of vox as a library, for code outside the tool
// (the Python module): score, bank and blocks text to the files the engine
// reads and back, caption files, the checks vox makes, and the values of the
// playing options. No files, no engine: text and bytes in, text and bytes
// out. Every mistake throws Error; an error in a text names its line
// (Error::line, counted from 1) and the problem alone (Error::problem), and
// what() is vox's own message ("song.vxs:4: ...").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "banktext.h"
#include "captions.h"
#include "checks.h"
#include "error.h"
#include "optionvalues.h"
#include "scoretext.h"
#include "stream.h"

namespace voxtext {

using voxtool::Bytes;
using voxtool::Caption;
using voxtool::Error;
using voxtool::PitchUnit;
using voxtool::Ratio;
using voxtool::Tap;

// A compiled score and the warnings vox gives about its pitches (the unit
// they look like).
struct Score {
  Bytes bytes;
  std::vector<std::string> warnings;
};

// Score text to the binary score file, as `vox score compile` writes it.
// `unit`: the library's pitch unit (tenths for scorevox, hz for dryvox),
// also the unit of note names until the text says `unit`.
Score compilescore(const std::string& text, PitchUnit unit = PitchUnit::tenths, const std::string& name = "score");

// A binary score file, from byte `offset`, as text (`vox score show`).
std::string showscore(const Bytes& file, int64_t offset = 0, const std::string& name = "score");

// Bank text to the bank file (`vox bank build`).
Bytes compilebank(const std::string& text, const std::string& name = "bank");

// A bank file as text, read with the sets of `layout` (`vox bank show`).
std::string showbank(const Bytes& file, int layout = 0, const std::string& name = "bank");

// One blockvox block: its 16-bit words and the line it came from.
struct Block {
  std::vector<int16_t> words;
  int line = 0;
};

// A text of blocks, one per line, as `vox render-blocks` reads it.
std::vector<Block> compileblocks(const std::string& text, const std::string& name = "blocks");

// The caption file of placed captions (WebVTT, or SubRip when `srt`).
using voxtool::captionfile;
// Captions placed on the samples of a walked stream.
using voxtool::captionsof;
// What playing a stream gives: phrase lengths, event times, notes.
using voxtool::walkstream;

// The checks vox makes before and while playing.
using voxtool::canwrap;
using voxtool::checkset;
using voxtool::echowarnings;
using voxtool::Meter;
using voxtool::PitchCheck;
using voxtool::resultwarnings;

// The playing options' values and their ranges.
using voxtool::kEnvelopeRange;
using voxtool::kLayoutRange;
using voxtool::kRateRange;
using voxtool::kTraceRange;
using voxtool::kWeightRange;
using voxtool::ratio;
using voxtool::taps;
using voxtool::tapslist;
using voxtool::wholein;

}  // namespace voxtext
