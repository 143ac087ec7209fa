// SPDX-License-Identifier: MIT
/* The example host for the Microsoft toolchain's import library, built
 * without the Microsoft headers and C runtime (clang for i686-pc-windows-msvc,
 * lld-link): the same rendering as host.c, with the few KERNEL32 calls it
 * needs declared here. Writes out.raw and prints the same lines. */
#include "scorevox.h"

typedef void *handle;
__declspec(dllimport) handle __stdcall CreateFileA(const char *, uint32_t, uint32_t, void *, uint32_t,
                                                   uint32_t, handle);
__declspec(dllimport) int __stdcall WriteFile(handle, const void *, uint32_t, uint32_t *, void *);
__declspec(dllimport) int __stdcall CloseHandle(handle);
__declspec(dllimport) handle __stdcall GetStdHandle(uint32_t);
__declspec(dllimport) void __stdcall ExitProcess(uint32_t);

int _fltused; /* the toolchain's marker that floating point is used */

static int16_t srdata[1 << 20];
static int16_t out[44100 * 10];
static char captext[4096];
static int32_t cappos[256];

static int put(handle h, const void *p, uint32_t n) {
  uint32_t done = 0;
  return WriteFile(h, p, n, &done, 0) && done == n;
}

static void text(const char *t) {
  uint32_t len = 0;
  while (t[len] != 0) ++len;
  put(GetStdHandle((uint32_t)-11 /* STD_OUTPUT_HANDLE */), t, len);
}

/* A decimal number, as printf("%d") writes it. */
static void number(int32_t v) {
  char digits[12];
  char *p = digits + sizeof digits;
  uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
  *--p = 0;
  do {
    *--p = (char)('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = '-';
  text(p);
}

static int render(void) {
  const int16_t echodel[2] = {4410, 2205};
  const float echogain[2] = {0.3f, 0.2f};
  int32_t restart = 1, len;
  handle f;
  int32_t n = rdbin16("song.bin", "bank.bin", "background.wav", 0, captext, cappos, srdata, 0, 0);
  if (n < 0) return 1;
  text("score of ");
  number(n);
  text(" stream entries\n");
  f = CreateFileA("out.raw", 0x40000000u /* GENERIC_WRITE */, 0, 0, 2 /* CREATE_ALWAYS */, 0x80, 0);
  if (f == (handle)-1) return 1;
  while ((len = wrtbin16(restart, 0, out, (int32_t)sizeof out, srdata, 44100, 0, 3, 0, 0, 2, echodel,
                         echogain, 0)) >= 0) {
    restart = 0;
    text("phrase of ");
    number(len);
    text(" samples, next event at ");
    number(datapos);
    text("\n");
    if (!put(f, out, (uint32_t)len * 2u)) return 1;
  }
  return CloseHandle(f) && len == VOX_END_OF_SCORE ? 0 : 1;
}

void start(void) { ExitProcess((uint32_t)render()); }
