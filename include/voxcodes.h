// SPDX-License-Identifier: MIT
/* voxcodes.h - every result code of the three libraries' loaders and
 * renderers, with its name and its meaning in words: one table that the
 * engine, the vox tool, the web page and the Python binding all read.
 *
 * Header-only: the tables are static constant data in the including program,
 * so the libraries export nothing more. A host includes it beside a library's
 * header when it wants names or texts for the codes, after the headers of the
 * libraries whose tables it wants (each table comes with its library's
 * header; include voxcodes.h again after including another one):
 *
 *   #include "scorevox.h"
 *   #include "voxcodes.h"
 *   ...
 *   const struct voxcode *c = voxcode_find(VOX_SCOREVOX_LOADER_CODES, r);
 *   if (c != NULL) printf("%s: %s\n", c->name, c->text);
 *
 * A row stands for one code, or for a family of codes (first, first + step,
 * ..., last) such as SCOREVOX_INVALID_EVENT(e) or VOX_SET_TOO_HIGH(set). A
 * loader's non-negative result is a count, never a code; scorevox reports an
 * invalid event byte above 170 as a positive code that a count could also be
 * (see rdbin16 in scorevox.h), so its table lists only the negative ones. */
#ifndef VOXCODES_H
#define VOXCODES_H

#include <stddef.h>

#include "voxdefs.h"

/* What a code says, the same in every library whatever its value there. */
enum voxcoderole {
  VOX_ROLE_SCORE_OPEN,       /* the score file cannot be opened */
  VOX_ROLE_BANK_OPEN,        /* the bank file cannot be opened */
  VOX_ROLE_BACKGROUND_OPEN,  /* the background file cannot be opened */
  VOX_ROLE_BACKGROUND_SHORT, /* the background has fewer than 1000 data bytes */
  VOX_ROLE_TOO_FEW_STAGES,   /* the bank's stage count is 1 or less */
  VOX_ROLE_TOO_MANY_STAGES,  /* the bank's stage count is 7 or more */
  VOX_ROLE_TABLE_TOO_LONG,   /* a table size of 81 or more */
  VOX_ROLE_BAD_LAYOUT,       /* the bank layout cannot be used */
  VOX_ROLE_STREAM_FULL,      /* a note reaches past VOX_STREAM_LIMIT */
  VOX_ROLE_INVALID_EVENT,    /* an invalid event byte in the score file */
  VOX_ROLE_SCORE_ENDS,       /* the score file ends where an event is due */
  VOX_ROLE_END_OF_SCORE,     /* the renderer read the end of the score */
  VOX_ROLE_BAD_PARAMS,       /* the renderer refused its parameters */
  VOX_ROLE_UNPLAYABLE_SET,   /* a note's set cannot be played */
  VOX_ROLE_SET_TOO_HIGH,     /* a note names a set above 10 */
  VOX_ROLE_EARLY_END         /* blockvox: the trace position ended the call */
};

struct voxcode {
  int32_t first; /* the code, or the first code of a family */
  int32_t last;  /* the last code of a family; first for a single code */
  int32_t step;  /* the distance between a family's codes; 0 for one code */
  enum voxcoderole role;
  const char *name; /* the name in the library's header */
  const char *text;
};

#ifdef __cplusplus
#  define VOXCODES_CONST constexpr
#else
#  define VOXCODES_CONST const
#endif
#ifdef __cplusplus
#  define VOXCODES_CONSTEXPR constexpr
#else
#  define VOXCODES_CONSTEXPR
#endif
#if defined(__GNUC__)
#  define VOXCODES_UNUSED __attribute__((unused))
#else
#  define VOXCODES_UNUSED
#endif

#define VOXCODE_ONE(code, role, text) \
  { code, code, 0, role, #code, text }

/* The texts of the codes that mean the same in every library. */
#define VOXCODE_TEXT_SCORE_OPEN "the score file cannot be opened"
#define VOXCODE_TEXT_BANK_OPEN "the bank file cannot be opened"
#define VOXCODE_TEXT_BACKGROUND_OPEN "the background file cannot be opened"
#define VOXCODE_TEXT_BACKGROUND_SHORT \
  "the background recording has fewer than 1000 data bytes"
#define VOXCODE_TEXT_TOO_FEW_STAGES "the bank's stage count is 1 or less"
#define VOXCODE_TEXT_TOO_MANY_STAGES "the bank's stage count is 7 or more"
#define VOXCODE_TEXT_TABLE_TOO_LONG "a table size in the bank is 81 or more"
#define VOXCODE_TEXT_BAD_LAYOUT \
  "the bank layout is outside 0 to 4 or cannot be used"
#define VOXCODE_TEXT_STREAM_FULL \
  "the score is too long: a note reaches past stream position 2960"
#define VOXCODE_TEXT_INVALID_EVENT "the score file holds an invalid event byte"
#define VOXCODE_TEXT_SCORE_ENDS \
  "the score file ends where an event byte is expected"

/* The renderers' results that every library shares. */
#define VOXCODE_RENDERER_COMMON                                               \
  VOXCODE_ONE(VOX_END_OF_SCORE, VOX_ROLE_END_OF_SCORE,                        \
              "the end of the score"),                                        \
      VOXCODE_ONE(VOX_BAD_PARAMS, VOX_ROLE_BAD_PARAMS,                        \
                  "the engine refused the playing parameters"),               \
      VOXCODE_ONE(VOX_UNPLAYABLE_SET, VOX_ROLE_UNPLAYABLE_SET,                \
                  "a note's wavetable set cannot be played (a negative set, " \
                  "a set whose table size is not "                            \
                  "1 to 80, or a stage count outside 2 to 6)"),               \
  {                                                                           \
    VOX_SET_TOO_HIGH(99), VOX_SET_TOO_HIGH(VOX_SETS), 10,                     \
        VOX_ROLE_SET_TOO_HIGH, "VOX_SET_TOO_HIGH",                            \
        "a note names a wavetable set above 10"                               \
  }

/* The row of `table` (closed by a row whose name is null) that holds `code`,
 * or null. */
static inline VOXCODES_CONSTEXPR const struct voxcode *voxcode_find(
    const struct voxcode *table, int32_t code) {
  for (; table->name != NULL; ++table) {
    if (code < table->first || code > table->last) continue;
    if (table->step == 0 || (code - table->first) % table->step == 0)
      return table;
  }
  return NULL;
}

/* The code of `role` in `table`: the first code of its row, or 0 when the
 * library has no such code. */
static inline VOXCODES_CONSTEXPR int32_t voxcode_of(const struct voxcode *table,
                                                    enum voxcoderole role) {
  for (; table->name != NULL; ++table)
    if (table->role == role) return table->first;
  return 0;
}

#endif /* VOXCODES_H */

#if defined(SCOREVOX_H) && !defined(VOXCODES_SCOREVOX)
#define VOXCODES_SCOREVOX
/* The loader of scorevox (rdbin16). */
static VOXCODES_CONST struct voxcode
    VOX_SCOREVOX_LOADER_CODES[] VOXCODES_UNUSED = {
        VOXCODE_ONE(SCOREVOX_SCORE_OPEN, VOX_ROLE_SCORE_OPEN,
                    VOXCODE_TEXT_SCORE_OPEN),
        VOXCODE_ONE(SCOREVOX_BANK_OPEN, VOX_ROLE_BANK_OPEN,
                    VOXCODE_TEXT_BANK_OPEN),
        VOXCODE_ONE(SCOREVOX_BACKGROUND_OPEN, VOX_ROLE_BACKGROUND_OPEN,
                    VOXCODE_TEXT_BACKGROUND_OPEN),
        VOXCODE_ONE(SCOREVOX_BACKGROUND_SHORT, VOX_ROLE_BACKGROUND_SHORT,
                    VOXCODE_TEXT_BACKGROUND_SHORT),
        VOXCODE_ONE(SCOREVOX_TOO_FEW_STAGES, VOX_ROLE_TOO_FEW_STAGES,
                    VOXCODE_TEXT_TOO_FEW_STAGES),
        VOXCODE_ONE(SCOREVOX_TOO_MANY_STAGES, VOX_ROLE_TOO_MANY_STAGES,
                    VOXCODE_TEXT_TOO_MANY_STAGES),
        VOXCODE_ONE(SCOREVOX_BAD_LAYOUT, VOX_ROLE_BAD_LAYOUT,
                    VOXCODE_TEXT_BAD_LAYOUT),
        VOXCODE_ONE(SCOREVOX_TABLE_TOO_LONG, VOX_ROLE_TABLE_TOO_LONG,
                    VOXCODE_TEXT_TABLE_TOO_LONG),
        VOXCODE_ONE(SCOREVOX_STREAM_FULL, VOX_ROLE_STREAM_FULL,
                    VOXCODE_TEXT_STREAM_FULL),
        {SCOREVOX_INVALID_EVENT(0), SCOREVOX_INVALID_EVENT(149), 100,
         VOX_ROLE_INVALID_EVENT, "SCOREVOX_INVALID_EVENT",
         VOXCODE_TEXT_INVALID_EVENT},
        VOXCODE_ONE(SCOREVOX_SCORE_ENDS, VOX_ROLE_SCORE_ENDS,
                    VOXCODE_TEXT_SCORE_ENDS),
        {0, 0, 0, VOX_ROLE_SCORE_OPEN, NULL, NULL}};

/* The renderer of scorevox (wrtbin16). */
static VOXCODES_CONST struct voxcode
    VOX_SCOREVOX_RENDERER_CODES[] VOXCODES_UNUSED = {
        VOXCODE_RENDERER_COMMON, {0, 0, 0, VOX_ROLE_SCORE_OPEN, NULL, NULL}};
#endif

#if defined(BLOCKVOX_H) && !defined(VOXCODES_BLOCKVOX)
#define VOXCODES_BLOCKVOX
/* The loader of blockvox (rdtbsrbn16). */
static VOXCODES_CONST struct voxcode
    VOX_BLOCKVOX_LOADER_CODES[] VOXCODES_UNUSED = {
        VOXCODE_ONE(BLOCKVOX_BANK_OPEN, VOX_ROLE_BANK_OPEN,
                    VOXCODE_TEXT_BANK_OPEN),
        VOXCODE_ONE(BLOCKVOX_BACKGROUND_OPEN, VOX_ROLE_BACKGROUND_OPEN,
                    VOXCODE_TEXT_BACKGROUND_OPEN),
        VOXCODE_ONE(BLOCKVOX_BACKGROUND_SHORT, VOX_ROLE_BACKGROUND_SHORT,
                    VOXCODE_TEXT_BACKGROUND_SHORT),
        VOXCODE_ONE(BLOCKVOX_TOO_FEW_STAGES, VOX_ROLE_TOO_FEW_STAGES,
                    VOXCODE_TEXT_TOO_FEW_STAGES),
        VOXCODE_ONE(BLOCKVOX_TOO_MANY_STAGES, VOX_ROLE_TOO_MANY_STAGES,
                    VOXCODE_TEXT_TOO_MANY_STAGES),
        VOXCODE_ONE(BLOCKVOX_TABLE_TOO_LONG, VOX_ROLE_TABLE_TOO_LONG,
                    VOXCODE_TEXT_TABLE_TOO_LONG),
        VOXCODE_ONE(BLOCKVOX_BAD_LAYOUT, VOX_ROLE_BAD_LAYOUT,
                    VOXCODE_TEXT_BAD_LAYOUT),
        {0, 0, 0, VOX_ROLE_SCORE_OPEN, NULL, NULL}};

/* The renderer of blockvox (dwrblk16bin). */
static VOXCODES_CONST struct voxcode
    VOX_BLOCKVOX_RENDERER_CODES[] VOXCODES_UNUSED = {
        VOXCODE_RENDERER_COMMON,
        VOXCODE_ONE(BLOCKVOX_EARLY_END, VOX_ROLE_EARLY_END,
                    "trace position 5 ends every block at its first event"),
        {0, 0, 0, VOX_ROLE_SCORE_OPEN, NULL, NULL}};
#endif

#if defined(DRYVOX_H) && !defined(VOXCODES_DRYVOX)
#define VOXCODES_DRYVOX
/* The loader of dryvox (rdtalbin16). */
static VOXCODES_CONST struct voxcode VOX_DRYVOX_LOADER_CODES[] VOXCODES_UNUSED =
    {VOXCODE_ONE(DRYVOX_SCORE_OPEN, VOX_ROLE_SCORE_OPEN,
                 VOXCODE_TEXT_SCORE_OPEN),
     VOXCODE_ONE(DRYVOX_BANK_OPEN, VOX_ROLE_BANK_OPEN, VOXCODE_TEXT_BANK_OPEN),
     VOXCODE_ONE(DRYVOX_BACKGROUND_OPEN, VOX_ROLE_BACKGROUND_OPEN,
                 VOXCODE_TEXT_BACKGROUND_OPEN),
     VOXCODE_ONE(DRYVOX_BACKGROUND_SHORT, VOX_ROLE_BACKGROUND_SHORT,
                 VOXCODE_TEXT_BACKGROUND_SHORT),
     VOXCODE_ONE(DRYVOX_TOO_FEW_STAGES, VOX_ROLE_TOO_FEW_STAGES,
                 VOXCODE_TEXT_TOO_FEW_STAGES),
     VOXCODE_ONE(DRYVOX_TOO_MANY_STAGES, VOX_ROLE_TOO_MANY_STAGES,
                 VOXCODE_TEXT_TOO_MANY_STAGES),
     VOXCODE_ONE(DRYVOX_BAD_LAYOUT, VOX_ROLE_BAD_LAYOUT,
                 VOXCODE_TEXT_BAD_LAYOUT),
     VOXCODE_ONE(DRYVOX_TABLE_TOO_LONG, VOX_ROLE_TABLE_TOO_LONG,
                 VOXCODE_TEXT_TABLE_TOO_LONG),
     VOXCODE_ONE(DRYVOX_INVALID_EVENT, VOX_ROLE_INVALID_EVENT,
                 "the score file holds an invalid event byte or ends where an "
                 "event byte is expected"),
     VOXCODE_ONE(DRYVOX_STREAM_FULL, VOX_ROLE_STREAM_FULL,
                 VOXCODE_TEXT_STREAM_FULL),
     {0, 0, 0, VOX_ROLE_SCORE_OPEN, NULL, NULL}};

/* The renderer of dryvox (wtalbin16). */
static VOXCODES_CONST struct voxcode
    VOX_DRYVOX_RENDERER_CODES[] VOXCODES_UNUSED = {
        VOXCODE_RENDERER_COMMON, {0, 0, 0, VOX_ROLE_SCORE_OPEN, NULL, NULL}};
#endif
