// SPDX-License-Identifier: MIT
#include "stream.h"

#include <algorithm>

#include "voxdefs.h"

namespace voxtool {

int64_t Walk::total() const {
  int64_t t = 0;
  for (int64_t p : phrases) t += p;
  return t;
}

int64_t Walk::longest() const {
  int64_t m = 0;
  for (int64_t p : phrases) m = std::max(m, p);
  return m;
}

namespace {

// samprate x d / 100 in 32-bit integers, as the engine computes a duration.
int32_t durationsamples(int32_t samprate, int32_t d) {
  const auto prod = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(samprate) * d));
  return prod / 100;
}

// A note's words from its head word on: the head, then pitch, steady and
// glide of each segment but the last, then the last pitch and steady.
NoteAt noteof(const int32_t* w, int32_t segs, int64_t phrase, int64_t note, std::vector<int32_t>& durs) {
  NoteAt n{phrase, note, w[0], {}};
  durs.clear();
  for (int32_t s = 0; s < segs; ++s) {
    const int32_t* seg = w + 1 + 3 * s;
    n.pitches.push_back(seg[0]);
    durs.push_back(seg[1]);
    if (s + 1 < segs) durs.push_back(seg[2]);
  }
  return n;
}

}  // namespace

int64_t notesamples(const std::vector<int32_t>& durations, int32_t samprate) {
  // The note's sample loops run while the sample index is below each
  // boundary in turn, so it ends at the largest of them (none below 0).
  int64_t pos = 0;
  int64_t end = 0;
  for (int32_t d : durations) {
    pos += durationsamples(samprate, d);
    end = std::max(end, pos);
  }
  return end;
}

Walk walkstream(const int32_t* words, size_t count, int32_t samprate, bool block) {
  Walk w;
  int64_t audio = 0;   // samples before the current phrase
  int64_t phrase = 0;  // samples of the current phrase so far
  int64_t notes = 0;   // notes of the current phrase so far
  std::vector<int32_t> durs;
  size_t i = 0;
  while (i < count) {
    w.eventat[static_cast<int64_t>(i)] = audio + phrase;
    const int32_t code = words[i];
    if (code == VOX_EVENT_END_OF_SCORE) {
      w.ended = true;
      break;
    }
    if (code == VOX_EVENT_END_OF_PHRASE) {
      w.phrases.push_back(phrase);
      audio += phrase;
      phrase = 0;
      notes = 0;
      ++i;
      continue;
    }
    if (code == VOX_EVENT_CAPTION && block) {
      ++i;
      continue;
    }
    const int32_t n = code - VOX_EVENT_REST;
    if (n < 0 || n > VOX_MAX_SEGMENTS) {
      i += 2;
      continue;
    }
    if (n == 0) {
      if (i + 1 >= count) break;
      w.negativerests += words[i + 1] < 0 ? 1 : 0;
      phrase += std::max<int32_t>(0, durationsamples(samprate, words[i + 1]));
      i += 2;
      continue;
    }
    const size_t len = 3 * static_cast<size_t>(n) + 1;
    if (i + len > count) break;
    w.notes.push_back(noteof(words + i + 1, n, static_cast<int64_t>(w.phrases.size()) + 1, ++notes, durs));
    const int32_t head = words[i + 1];
    if (head < 0 || head % 100 >= VOX_SETS) {
      w.stopat = static_cast<int64_t>(i);
      break;
    }
    phrase += notesamples(durs, samprate);
    i += len;
  }
  w.unplayed = phrase;
  return w;
}

}  // namespace voxtool
