// SPDX-License-Identifier: MIT
// The engine state that all three libraries share: the wavetable store, the
// bank layout, the background position and the note tables, declared by the
// public voxstate.h. Each library compiles its own copy; the library adds
// what differs (freq, tdata, tailbuf) through its own public header.
#pragma once

#define VOX_BUILDING 1
#include "voxdefs.h"
#include "voxstate.h"

#include <cstdint>

namespace vox {

// Index of the next background sample; the only engine variable that is not
// exported.
extern int32_t srcnt;

}  // namespace vox
