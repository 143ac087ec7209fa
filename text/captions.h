// SPDX-License-Identifier: MIT
// Caption files: the score's captions with the times at which they show, as
// WebVTT or SubRip text. Pure text in, text out: any caption bytes give a
// valid file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace voxtool {

struct Caption {
  int64_t start = 0, end = 0;  // in samples
  std::string text;
};

// The captions of a loaded score: `text` is the loader's caption buffer (each
// caption closed by '~'), `pos` their stream positions (a negative entry ends
// the list), `eventat` the sample offset of each stream position and `total`
// the samples of the whole render. Captions at one point show together; a
// caption shows until the next one, the last until the end.
std::vector<Caption> captionsof(const std::vector<char>& text, const std::vector<int32_t>& pos,
                                const std::map<int64_t, int64_t>& eventat, int64_t total);

// The caption file: WebVTT (text escaped as the format asks) or SubRip (CRLF
// line ends, as players read it). Bytes that are not UTF-8 and control
// characters become U+FFFD; blank lines inside a caption are dropped, since
// a blank line ends a cue.
std::string captionfile(const std::vector<Caption>& caps, int32_t rate, bool srt);

// Whether a caption's text is UTF-8 throughout (else captionfile shows its
// other bytes as U+FFFD).
bool isutf8(const std::string& text);

}  // namespace voxtool
