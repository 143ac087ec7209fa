// SPDX-License-Identifier: MIT
/* Writes a tiny score (song.bin), bank (bank.bin) and background recording
 * (background.wav) into the current folder, for the hosts of the packaging
 * tests: two phrases, a caption, a rest, a glide and a two-segment note. */
#include <stdio.h>
#include <string.h>

static unsigned char buf[8192];
static size_t len;

static void byte(int v) { buf[len++] = (unsigned char)(v & 0xff); }
static void le16(int v) { byte(v); byte(v >> 8); }
static void be16(int v) { byte(v >> 8); byte(v); }
static void le32(long v) { le16((int)(v & 0xffff)); le16((int)(v >> 16)); }

static int save(const char *path) {
  FILE *f = fopen(path, "wb");
  int ok = f != NULL && fwrite(buf, 1, len, f) == len;
  if (f != NULL && fclose(f) != 0) ok = 0;
  if (!ok) perror(path);
  len = 0;
  return ok;
}

/* 11 sets of 6 stages of 16 samples: a ramp whose slope and sign vary with
 * the set and the stage. */
static int bank(void) {
  int s, j, k;
  le16(6);
  for (s = 0; s < 11; ++s) {
    le16(16);
    for (j = 0; j < 6; ++j)
      for (k = 0; k < 16; ++k) le16((k - 8) * (300 + 100 * s) * (j % 2 ? -1 : 1) + 50 * j);
  }
  return save("bank.bin");
}

/* The canonical 44-byte header of 16-bit mono PCM at 44100 Hz (the loaders
 * skip it; vox checks it), then 2000 samples of a sawtooth. */
static int background(void) {
  const long rate = 44100, bytes = 2 * 2000;
  int i;
  memcpy(buf, "RIFF", 4);
  len = 4;
  le32(36 + bytes);
  memcpy(buf + len, "WAVEfmt ", 8);
  len += 8;
  le32(16);
  le16(1); /* PCM */
  le16(1); /* mono */
  le32(rate);
  le32(2 * rate);
  le16(2);
  le16(16);
  memcpy(buf + len, "data", 4);
  len += 4;
  le32(bytes);
  for (i = 0; i < 2000; ++i) le16((i % 100) * 40 - 2000);
  return save("background.wav");
}

/* Pitches in tenths of a hertz. */
static int score(void) {
  const char *cap = "Hi";
  byte(148);
  while (*cap) byte(*cap++ + 124);
  byte(250);
  byte(150); byte(5);                      /* rest 5 cs */
  byte(152); be16(100 * 9 + 3);            /* level 9, set 3, two segments */
  be16(4400); byte(6); byte(3);            /* 440 Hz for 6 cs, glide 3 cs */
  be16(6600); byte(4);                     /* 660 Hz for 4 cs */
  byte(149);
  byte(151); be16(100 * 5 + 7);            /* level 5, set 7 */
  be16(2200); byte(8);
  byte(149);
  byte(139);
  return save("song.bin");
}

int main(void) { return bank() && background() && score() ? 0 : 1; }
