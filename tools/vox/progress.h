// SPDX-License-Identifier: MIT
// The progress line of long renders, on a terminal only: phrases done of
// all, audio time, speed against real time.
#pragma once

#include <chrono>
#include <cstdint>

namespace voxtool {

class Progress {
 public:
  // `on`: asked for (vox decides: standard error is a terminal, no -q).
  Progress(bool on, int64_t phrases, int32_t rate);
  ~Progress();
  void update(int64_t phrases, int64_t samples);

 private:
  using Clock = std::chrono::steady_clock;
  bool on_;
  bool shown_ = false;
  int64_t all_;
  int32_t rate_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point next_;
};

}  // namespace voxtool
