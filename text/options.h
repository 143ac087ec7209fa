// SPDX-License-Identifier: MIT
// What `vox render` and `vox render-blocks` are asked to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voxtool {

struct Tap {
  int16_t delay = 0;
  float gain = 0.0f;
};

struct PlayOptions {
  std::string lib;  // library path; empty: the default
  int32_t rate = 22050;
  int32_t envelope = 0;
  int32_t weight = 2;
  int16_t transnum = 1, transden = 1;
  std::vector<Tap> echo;
  int32_t layout = 0;
  int32_t trace = 0;
  bool force = false;     // play a background that is not canonical
  bool progress = false;  // a progress line on standard error
  std::string background;
  std::string bank;
  std::string output;
};

struct ScoreOptions : PlayOptions {
  bool dry = false;  // dryvox instead of scorevox
  std::string score;
  int32_t offset = 0;
  std::string captions;       // file for the captions; empty: none
  std::string captionformat;  // "vtt", "srt" or empty (from the file name)
};

struct BlockOptions : PlayOptions {
  std::string blocks;
};

}  // namespace voxtool
