// SPDX-License-Identifier: MIT
// What playing a score event stream will produce, worked out from its words
// the way the renderers read them, before any sample is rendered: the length
// of every phrase, where each event falls, and the notes with their sets and
// pitches for the checks made before playing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace voxtool {

struct NoteAt {
  int64_t phrase = 0;  // counted from 1
  int64_t note = 0;    // within its phrase, counted from 1
  int32_t head = 0;    // 100 x level + set
  std::vector<int32_t> pitches;
};

struct Walk {
  std::vector<int64_t> phrases;        // samples of each complete phrase
  std::map<int64_t, int64_t> eventat;  // stream index of each event -> sample offset in the audio
  std::vector<NoteAt> notes;           // every note of the complete phrases and after
  int64_t unplayed = 0;                // samples of events after the last end of phrase
  int64_t negativerests = 0;           // rests of a negative duration, which last no time
  bool ended = false;                  // an end of score was met
  int64_t stopat = -1;                 // stream index of a note that the renderer refuses for its set
  int64_t total() const;
  int64_t longest() const;
};

// `block`: the words of a blockvox block (a caption mark takes one word);
// otherwise tdata (an unknown code takes two). Reads at most `count` words.
Walk walkstream(const int32_t* words, size_t count, int32_t samprate, bool block);

// Samples of a note whose durations (steady, glide, ..., steady) are given,
// as the synthesiser's timeline counts them.
int64_t notesamples(const std::vector<int32_t>& durations, int32_t samprate);

}  // namespace voxtool
