// SPDX-License-Identifier: MIT
/* voxstate.h - the engine variables that all three libraries export with the
 * same types and sizes. Each library's header adds its own (freq, tdata,
 * tailbuf). Included by scorevox.h, blockvox.h and dryvox.h unless
 * VOX_DYNAMIC is defined. */
#ifndef VOXSTATE_H
#define VOXSTATE_H

#include "voxdefs.h"

VOXDATA int16_t wtb[VOX_SETS][VOX_STAGES][VOX_TABLE_MAX]; /* wtb[set][stage][sample] */
VOXDATA int32_t numtb;          /* stages per set */
VOXDATA int32_t tblsize[12];    /* samples per table, per set */
VOXDATA int32_t freqdim[5];     /* sets per bank layout: 11, 11, 5, 11, 11 */
VOXDATA int32_t srlen;          /* background length in samples */
VOXDATA int32_t datapos;        /* next word of the score stream to read */
/* The last note rendered: steady and glide durations (centiseconds), the
 * sample index where each steady part and each glide begins, the stage
 * breakpoints and their spans (samples). */
VOXDATA int32_t dur[VOX_MAX_SEGMENTS], trans[VOX_MAX_SEGMENTS];
VOXDATA int32_t sampstdur[VOX_MAX_SEGMENTS], sampsttr[VOX_MAX_SEGMENTS];
VOXDATA int32_t sampsttbl[8], sampstdif[8];
VOXDATA char msg[32]; /* the loader's last trace text, shortened (not blockvox) */

#endif
