// SPDX-License-Identifier: MIT
/* voxdefs.h - calling convention, export macros and the diagnostics hook
 * shared by the public headers of scorevox, blockvox and dryvox. */
#ifndef VOXDEFS_H
#define VOXDEFS_H

#include <stdint.h>

/* Every exported function uses VOXCALL: __stdcall on 32-bit Windows, where
 * the export table carries the decorated names (wrtbin16@56), and the plain
 * C convention everywhere else. */
#if defined(_WIN32)
#  define VOXCALL __stdcall
#  if defined(VOX_BUILDING)
#    define VOXAPI __declspec(dllexport)
#  else
#    define VOXAPI __declspec(dllimport)
#  endif
#else
#  define VOXCALL
#  define VOXAPI __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define VOX_EXTERN_C extern "C"
#else
#  define VOX_EXTERN_C extern
#endif

#define VOXFN VOX_EXTERN_C VOXAPI

/* The engine variables. A host compiled without -fPIC (a PIE, the
 * distribution's default, or a position-dependent program) would normally
 * get copy relocations for them: copies of its own, taken when it starts,
 * while the library goes on working on its variables. The library defines
 * them with protected visibility instead, so it always works on its own
 * (even when a host defines globals of the same names), and no linker makes
 * a copy of them: a position-dependent host fails to link, naming the
 * variable. Declared weak, they are read through the GOT from PIE code,
 * where the linker then needs no copy: a PIE host reads the live values. */
#if !defined(_WIN32) && defined(__ELF__) && defined(__GNUC__)
#  if defined(VOX_BUILDING)
#    define VOXDATAAPI __attribute__((visibility("protected")))
#  else
#    define VOXDATAAPI __attribute__((visibility("default"), weak))
#  endif
#else
#  define VOXDATAAPI VOXAPI
#endif
#define VOXDATA VOX_EXTERN_C VOXDATAAPI

/* Diagnostics. The engine shows its trace texts as modal message boxes on
 * Windows and as one line on standard error elsewhere. A host that installs
 * a hook with setmsghook receives every such text instead, formatted, with
 * its caption (usually empty), in the order the engine produces them; the
 * engine goes on when the hook returns. A null hook restores the default.
 * The hook uses the same calling convention as the exports (VOXCALL, that is
 * __stdcall on 32-bit Windows). Each library has its own hook. */
typedef void(VOXCALL *voxmsghook)(const char *text, const char *caption);

/* Event codes of the score stream, the same in every library. The score
 * file's event bytes have the same values (a caption's text there ends with
 * the byte VOX_CAPTION_END). */
#define VOX_EVENT_END_OF_SCORE 139
#define VOX_EVENT_CAPTION 148       /* a caption's place; in a blockvox block
                                       a word of its own, skipped */
#define VOX_EVENT_END_OF_PHRASE 149
#define VOX_EVENT_REST 150          /* then: duration (centiseconds) */
#define VOX_EVENT_NOTE(n) (150 + (n)) /* a note of n = 1..VOX_MAX_SEGMENTS
                                       segments: head word (100 x level +
                                       set), n - 1 triples of pitch, steady
                                       and glide duration, then the last
                                       pitch and steady duration */
#define VOX_MAX_SEGMENTS 20
#define VOX_CAPTION_END 250         /* closes a caption's text in a score file */

/* Sizes of the engine. */
#define VOX_SETS 11          /* wavetable sets 0..10 */
#define VOX_STAGES 6         /* stage tables per set */
#define VOX_TABLE_MAX 80     /* samples per stage table */
#define VOX_STREAM_SIZE 3000 /* entries of tdata (scorevox, dryvox) */
#define VOX_STREAM_LIMIT 2960 /* a score file's event begins only below
                                 this stream position */

/* Result codes shared by the three renderers beside those of each library. */
#define VOX_END_OF_SCORE (-1)     /* the end-of-score code was read */
#define VOX_BAD_PARAMS (-2)       /* samprate < 1, envtype outside 0..4,
                                     srweight == -10 or a null buffer:
                                     nothing is changed */
#define VOX_UNPLAYABLE_SET (-100) /* a note on a negative set, on a set whose
                                     table size is not 1..80, or with a stage
                                     count outside 2..6 */
#define VOX_SET_TOO_HIGH(set) (-10 * (set)) /* a note naming a set above 10:
                                               -110..-990 */

#endif
