// SPDX-License-Identifier: MIT
// What vox checks in a stream before it plays it, and in the samples as they
// come: errors a note would cause, and the warnings summarised at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "stream.h"

namespace voxtool {

// Throws Error, naming the note, when the bank cannot play its set: a set
// above 10, a negative head word, a set beyond the sets of the layout, or a
// set the bank left without tables. `where` says where the note stands.
void checkset(const std::string& where, const NoteAt& n, const int32_t* tblsize, int layout);

// The pitches of a piece, counted for the unit check and the alias check.
struct PitchCheck {
  bool tenths = false;  // the pitches are tenths of a hertz (scorevox)
  double ratio = 1.0;   // transposition
  int32_t rate = 0;                        // 0: no alias check
  int64_t pitches = 0, low = 0, high = 0;  // nonzero pitches; sounding below 400; 2000 or above
  std::string alias;                       // the first note at or above half the sample rate
  void add(const std::string& where, const NoteAt& n);
  // Warnings: the unit that the pitches look like, and aliasing.
  void warnings(const std::string& name, bool blocks, std::vector<std::string>& out) const;
};

// Warnings about echo taps: gains of 1 or more, or taps that leave little of
// the direct sound.
void echowarnings(const std::vector<Tap>& taps, std::vector<std::string>& out);

// The samples as they are written: peak and the jumps that show wrapping.
struct Meter {
  int peak = 0;
  int64_t wrapjumps = 0;
  bool countjumps = true;  // false when no sample can have wrapped: the jumps are not shown
  int last = 0;
  bool started = false;
  void add(const int16_t* s, size_t n);
};

// Whether a value can have wrapped around 16 bits. The renderer's values are
// not visible to a host, but with echo gains within 0..1, a background weight
// of 0 or more and pitches of 0 or more every value is a weighted mean of
// 16-bit values and cannot wrap. Otherwise vox counts the neighbouring
// samples more than 32767 apart, which is how a wrapped value shows (and
// also how a very loud, very high tone would).
bool canwrap(const PlayOptions& o, bool negativepitch);

// Warnings about the result: wrapped samples, silence.
void resultwarnings(const Meter& m, bool wrap, int64_t samples, std::vector<std::string>& out);

}  // namespace voxtool
