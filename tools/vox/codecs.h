// SPDX-License-Identifier: MIT
// libsndfile and libsamplerate, loaded on first use. Only the reading of
// audio files needs them (`vox background import`, and the description of
// a background that is not a canonical WAV); loading them, with the codec
// libraries that libsndfile brings, at every start took a millisecond, a
// third of the time vox takes to start.
#pragma once

#include <samplerate.h>
#include <sndfile.h>

namespace voxtool {

struct Sndfile {
  decltype(&::sf_open) open;
  decltype(&::sf_open_virtual) open_virtual;
  decltype(&::sf_close) close;
  decltype(&::sf_readf_double) readf_double;
  decltype(&::sf_error) error;
  decltype(&::sf_strerror) strerror;
  decltype(&::sf_command) command;
};

struct Samplerate {
  decltype(&::src_is_valid_ratio) is_valid_ratio;
  decltype(&::src_simple) simple;
  decltype(&::src_strerror) strerror;
};

// The functions, once their library is loaded; throws Error when it cannot
// be (and tries again at the next call).
const Sndfile& sndfile();
const Samplerate& samplerate();

}  // namespace voxtool
