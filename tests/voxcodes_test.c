// SPDX-License-Identifier: MIT
// The code table of voxcodes.h as a C host reads it: every code that the
// headers name is found under that name and no other, a family's codes are
// found at each step and nowhere between, and a count is no code.
#define VOX_DYNAMIC
#include "blockvox.h"
#include "dryvox.h"
#include "scorevox.h"
#include "voxcodes.h"

#include <stdio.h>
#include <string.h>

// Counts every mismatch, so a run reports all of them before main turns the count into its exit
// status.
static int failures = 0;

// A code with no row reads as "(none)", so a check that a value is no code passes that string as
// the expected name; a mismatch prints the table, the code, the name found and the name wanted,
// then carries on.
static void expect(const struct voxcode *table, const char *tablename, int32_t code, const char *name) {
  const struct voxcode *row = voxcode_find(table, code);
  const char *got = row == NULL ? "(none)" : row->name;
  if (strcmp(got, name) != 0) {
    printf("%s: code %d is %s, not %s\n", tablename, (int)code, got, name);
    ++failures;
  }
}

#define EXPECT(table, code, name) expect(table, #table, code, name)
// NAMED takes the expected name from the macro's own spelling, so the table's row must hold
// exactly the identifier the header defines.
#define NAMED(table, code) EXPECT(table, code, #code)

int main(void) {
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_SCORE_OPEN);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_BANK_OPEN);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_BACKGROUND_OPEN);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_BACKGROUND_SHORT);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_TOO_FEW_STAGES);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_TOO_MANY_STAGES);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_BAD_LAYOUT);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_TABLE_TOO_LONG);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_STREAM_FULL);
  NAMED(VOX_SCOREVOX_LOADER_CODES, SCOREVOX_SCORE_ENDS);
  // Three far-apart values are all expected under the one name, with the event bytes they stand
  // for noted beside them.
  EXPECT(VOX_SCOREVOX_LOADER_CODES, -15000, "SCOREVOX_INVALID_EVENT"); /* event byte 0 */
  EXPECT(VOX_SCOREVOX_LOADER_CODES, -1200, "SCOREVOX_INVALID_EVENT");  /* event byte 138 */
  EXPECT(VOX_SCOREVOX_LOADER_CODES, -100, "SCOREVOX_INVALID_EVENT");   /* event byte 149 */
  // -1250 lies between -15000 and -100, yet must find no row.
  EXPECT(VOX_SCOREVOX_LOADER_CODES, -1250, "(none)");
  EXPECT(VOX_SCOREVOX_LOADER_CODES, 2100, "(none)"); /* a count as much as a code */
  // Zero is expected to be no code; the renderer loop checks the same in each of its tables.
  EXPECT(VOX_SCOREVOX_LOADER_CODES, 0, "(none)");

  NAMED(VOX_BLOCKVOX_LOADER_CODES, BLOCKVOX_BANK_OPEN);
  NAMED(VOX_BLOCKVOX_LOADER_CODES, BLOCKVOX_BACKGROUND_OPEN);
  NAMED(VOX_BLOCKVOX_LOADER_CODES, BLOCKVOX_BACKGROUND_SHORT);
  NAMED(VOX_BLOCKVOX_LOADER_CODES, BLOCKVOX_TOO_FEW_STAGES);
  NAMED(VOX_BLOCKVOX_LOADER_CODES, BLOCKVOX_TOO_MANY_STAGES);
  NAMED(VOX_BLOCKVOX_LOADER_CODES, BLOCKVOX_TABLE_TOO_LONG);
  NAMED(VOX_BLOCKVOX_LOADER_CODES, BLOCKVOX_BAD_LAYOUT);
  EXPECT(VOX_BLOCKVOX_LOADER_CODES, -10, "(none)");

  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_SCORE_OPEN);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_BANK_OPEN);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_BACKGROUND_OPEN);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_BACKGROUND_SHORT);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_TOO_FEW_STAGES);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_TOO_MANY_STAGES);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_BAD_LAYOUT);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_TABLE_TOO_LONG);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_INVALID_EVENT);
  NAMED(VOX_DRYVOX_LOADER_CODES, DRYVOX_STREAM_FULL);

  // The loop bound 3 is written by hand and must match the length of this array.
  const struct voxcode *renderers[] = {VOX_SCOREVOX_RENDERER_CODES, VOX_BLOCKVOX_RENDERER_CODES,
                                       VOX_DRYVOX_RENDERER_CODES};
  for (int i = 0; i < 3; ++i) {
    NAMED(renderers[i], VOX_END_OF_SCORE);
    NAMED(renderers[i], VOX_BAD_PARAMS);
    NAMED(renderers[i], VOX_UNPLAYABLE_SET);
    // Arguments 11 and 99 are both expected to find the one family name; 100 must find none.
    EXPECT(renderers[i], VOX_SET_TOO_HIGH(11), "VOX_SET_TOO_HIGH");
    EXPECT(renderers[i], VOX_SET_TOO_HIGH(99), "VOX_SET_TOO_HIGH");
    EXPECT(renderers[i], VOX_SET_TOO_HIGH(100), "(none)");
    EXPECT(renderers[i], -115, "(none)");
    EXPECT(renderers[i], 0, "(none)");
  }
  NAMED(VOX_BLOCKVOX_RENDERER_CODES, BLOCKVOX_EARLY_END);
  // BLOCKVOX_EARLY_END must name a row only in the blockvox renderer table, not in the scorevox
  // one.
  EXPECT(VOX_SCOREVOX_RENDERER_CODES, BLOCKVOX_EARLY_END, "(none)");

  // Zero means the table holds no row for that role; any other value counts as a failure.
  if (voxcode_of(VOX_BLOCKVOX_LOADER_CODES, VOX_ROLE_SCORE_OPEN) != 0) {
    printf("blockvox has no score to open\n");
    ++failures;
  }
  // Exits 0 only when every check matched the name it expected.
  return failures == 0 ? 0 : 1;
}
