// SPDX-License-Identifier: MIT
/* A host that links scorevox at build time: loads song.bin, bank.bin and
 * background.wav from the current folder, plays the score phrase by phrase
 * with a two-tap echo and writes the samples to out.raw (16-bit mono). */
#include <stdio.h>
#include "scorevox.h"

static int16_t srdata[1 << 20];            /* >= background file length - 44 bytes */
static int16_t out[44100 * 10];
static char captext[4096];
static int32_t cappos[256];

int main(void) {
  const int16_t echodel[2] = {4410, 2205};
  const float echogain[2] = {0.3f, 0.2f};
  int32_t restart = 1, len;
  FILE *f;
  int32_t n = rdbin16("song.bin", "bank.bin", "background.wav", 0,
                      captext, cappos, srdata, 0, 0);
  if (n < 0) {
    fprintf(stderr, "host: rdbin16 failed with code %d\n", (int)n);
    return 1;
  }
  printf("score of %d stream entries\n", (int)n);
  f = fopen("out.raw", "wb");
  if (f == NULL) {
    perror("host: out.raw");
    return 1;
  }
  while ((len = wrtbin16(restart, 0, out, (int32_t)sizeof out, srdata, 44100, 0, 3,
                         0, 0, 2, echodel, echogain, 0)) >= 0) {
    restart = 0;
    /* datapos is the engine's own variable, read through the import */
    printf("phrase of %d samples, next event at %d\n", (int)len, (int)datapos);
    fwrite(out, sizeof out[0], (size_t)len, f);
  }
  if (fclose(f) != 0) {
    perror("host: out.raw");
    return 1;
  }
  return len == VOX_END_OF_SCORE ? 0 : 1;
}
