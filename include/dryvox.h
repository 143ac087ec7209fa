// SPDX-License-Identifier: MIT
/* dryvox.h - the dryvox library: plays a score file with transposition and
 * without echo. Pitches are in hertz. The host can restart the background
 * recording from its first sample.
 *
 * A host calls rdtalbin16 once, then wtalbin16 again and again, one phrase
 * per call. One engine per process; call it from one thread at a time. On
 * Linux, read the engine variables through dlsym() or declare them (below)
 * in code built with -fPIC; define VOX_DYNAMIC to leave them out. */
#ifndef DRYVOX_H
#define DRYVOX_H

#include "voxdefs.h"

/* Loader: as rdbin16 of scorevox.h (same arguments, order, messages and
 * codes), except that there is no echo tail to clear and every invalid event
 * byte gives -60, as does the end of the file where an event byte is
 * expected (also inside a caption never closed by the byte 250).
 * Result: the stream length, or DRYVOX_SCORE_OPEN (-10), DRYVOX_BANK_OPEN
 * (-20), DRYVOX_BACKGROUND_OPEN (-30), DRYVOX_BACKGROUND_SHORT (-35),
 * DRYVOX_TOO_FEW_STAGES (-40), DRYVOX_TOO_MANY_STAGES (-45, stage count 7 or
 * more), DRYVOX_BAD_LAYOUT (-48), DRYVOX_TABLE_TOO_LONG (-50),
 * DRYVOX_INVALID_EVENT (-60), DRYVOX_STREAM_FULL (-65); names and texts are
 * also in voxcodes.h. */
VOXFN int32_t VOXCALL rdtalbin16(const char *scorepath, const char *bankpath,
                                 const char *srpath, int32_t scoreoffset,
                                 char *captext, int32_t *cappos, void *srdata,
                                 int32_t banklayout, int32_t tracepos);

/* Block renderer: as wrtbin16 of scorevox.h, with pitches in hertz, no echo,
 * no messages, and an output buffer that is never cleared (samples beyond
 * the result keep what the host left there). When the low 16 bits of
 * srreset are nonzero the background starts again from its first sample.
 * spare is not read. Results: the phrase's samples or the capacity,
 * VOX_END_OF_SCORE, VOX_BAD_PARAMS, VOX_SET_TOO_HIGH(set),
 * VOX_UNPLAYABLE_SET, as in scorevox.h. */
VOXFN int32_t VOXCALL wtalbin16(int32_t restart, int32_t srreset,
                                int32_t startpos, int16_t *sampdata,
                                int32_t bufbytes, const int16_t *srdata,
                                int32_t samprate, int32_t envtype,
                                int32_t srweight, int32_t transnum,
                                int32_t transden, int32_t spare);

VOXFN int32_t VOXCALL LibMain(int32_t, int32_t, int32_t, int32_t);
VOXFN void VOXCALL setmsghook(voxmsghook hook);

typedef int32_t(VOXCALL *rdtalbin16_fn)(const char *, const char *,
                                        const char *, int32_t, char *,
                                        int32_t *, void *, int32_t, int32_t);
typedef int32_t(VOXCALL *wtalbin16_fn)(int32_t, int32_t, int32_t, int16_t *,
                                       int32_t, const int16_t *, int32_t,
                                       int32_t, int32_t, int32_t, int32_t,
                                       int32_t);
typedef void(VOXCALL *setmsghook_fn)(voxmsghook);

/* The loader's result codes (see rdtalbin16). */
#define DRYVOX_SCORE_OPEN (-10)
#define DRYVOX_BANK_OPEN (-20)
#define DRYVOX_BACKGROUND_OPEN (-30)
#define DRYVOX_BACKGROUND_SHORT (-35)
#define DRYVOX_TOO_FEW_STAGES (-40)
#define DRYVOX_TOO_MANY_STAGES (-45)
#define DRYVOX_BAD_LAYOUT (-48)
#define DRYVOX_TABLE_TOO_LONG (-50)
#define DRYVOX_INVALID_EVENT (-60) /* also the end of the file where an event
                                      byte is expected */
#define DRYVOX_STREAM_FULL (-65)

#ifndef VOX_DYNAMIC
#include "voxstate.h"
VOXDATA int32_t tdata[VOX_STREAM_SIZE];
VOXDATA float freq[VOX_MAX_SEGMENTS];
#endif

#endif
