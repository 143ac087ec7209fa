// SPDX-License-Identifier: MIT
#include "progress.h"

#include <cstdio>

namespace voxtool {

namespace {
// Renders shorter than this show no progress; after it, a line this often.
constexpr auto kFirst = std::chrono::milliseconds(1000);
constexpr auto kEvery = std::chrono::milliseconds(250);
}  // namespace

Progress::Progress(bool on, int64_t phrases, int32_t rate)
    : on_(on), all_(phrases), rate_(rate), next_(start_ + kFirst) {}

Progress::~Progress() {
  if (shown_) std::fputs("\r\033[K", stderr);  // the summary takes the line
}

void Progress::update(int64_t phrases, int64_t samples) {
  if (!on_) return;
  const auto now = Clock::now();
  if (now < next_) return;
  next_ = now + kEvery;
  shown_ = true;
  const double audio = rate_ > 0 ? static_cast<double>(samples) / rate_ : 0.0;
  const double took = std::chrono::duration<double>(now - start_).count();
  const auto minutes = static_cast<long long>(audio / 60);
  std::fprintf(stderr, "\r\033[Kphrase %lld of %lld, %lld:%04.1f of audio, %.0fx real time",
               static_cast<long long>(phrases), static_cast<long long>(all_), minutes, audio - 60.0 * static_cast<double>(minutes),
               took > 0 ? audio / took : 0.0);
  std::fflush(stderr);
}

}  // namespace voxtool
