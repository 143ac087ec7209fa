// SPDX-License-Identifier: MIT
#include "engine.h"

// Wavetables indexed by set, stage and entry; a note reads the stage tables of its set.
int16_t wtb[VOX_SETS][VOX_STAGES][VOX_TABLE_MAX];
int32_t numtb;
int32_t tblsize[12];
int32_t freqdim[5] = {11, 11, 5, 11, 11};
int32_t srlen;
int32_t datapos;
int32_t dur[VOX_MAX_SEGMENTS];
int32_t trans[VOX_MAX_SEGMENTS];
int32_t sampstdur[VOX_MAX_SEGMENTS];
int32_t sampsttr[VOX_MAX_SEGMENTS];
// Stage breakpoints in samples from the note start; sampstdif holds each breakpoint's distance to
// the next.
int32_t sampsttbl[8];
int32_t sampstdif[8];
// tracemsg copies a trace's first 31 characters here, with zeros after them.
char msg[32];

namespace vox {
int32_t srcnt;
}
