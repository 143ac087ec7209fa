// SPDX-License-Identifier: MIT
// What the two hosts of this folder share (crosscheck, which runs a table of
// cases, and replay, which runs the fuzz corpora): the libraries opened by
// name on either platform, their exported engine state, the message hook and
// the digest that the Linux and the Windows runs must give alike.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "voxdefs.h"

namespace cc {

// ---------------------------------------------------------------------------
// Checks and the digest

inline int g_passed = 0;
inline int g_failed = 0;

inline void check(bool ok, const char* what, ...) {
  if (ok) {
    ++g_passed;
    return;
  }
  ++g_failed;
  std::va_list ap;
  va_start(ap, what);
  std::printf("FAILED: ");
  std::vprintf(what, ap);
  std::printf("\n");
  va_end(ap);
}

inline std::string g_digest;

inline void out(const char* fmt, ...) {
  char buf[512];
  std::va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_digest += buf;
}

inline uint64_t fnv(const void* data, size_t bytes, uint64_t h = 0xcbf29ce484222325ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// A 64-bit value in hex, without relying on the C library's 64-bit formats.
inline std::string hex64(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%08x%08x", static_cast<unsigned>(v >> 32), static_cast<unsigned>(v & 0xffffffffu));
  return buf;
}

inline void outints(const char* name, const int32_t* v, int count) {
  out(" %s=", name);
  for (int i = 0; i < count; ++i) out(i == 0 ? "%d" : ",%d", v[i]);
}

// Floats by their bits: exact, and free of the C libraries' formatting.
inline void outfloats(const char* name, const float* v, int count) {
  out(" %s=", name);
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], 4);
    out(i == 0 ? "%08x" : ",%08x", bits);
  }
}

inline void outsamples(const int16_t* s, int count) {
  for (int i = 0; i < count; i += 16) {
    out("   ");
    for (int j = i; j < i + 16 && j < count; ++j) out(" %d", s[j]);
    out("\n");
  }
}

// ---------------------------------------------------------------------------
// The message hook: every text the libraries show, in order.

inline std::vector<std::string> g_msgs;
inline std::string g_lastaddr;  // the address that blockvox's "In else part, %ld" showed

inline void VOXCALL hook(const char* text, const char* caption) {
  std::string t = text;
  static const char kElse[] = "In else part, ";
  // The text carries a buffer address, which differs by nature between runs
  // and platforms: the digest keeps the text without it.
  if (t.compare(0, sizeof kElse - 1, kElse) == 0) {
    g_lastaddr = t.substr(sizeof kElse - 1);
    t.resize(sizeof kElse - 1);
    t += "<address>";
  }
  std::string line = "[";
  line += caption;
  line += "] ";
  line += t;
  g_msgs.push_back(line);
}

inline void outmsgs() {
  for (const auto& m : g_msgs) out("  msg %s\n", m.c_str());
  g_msgs.clear();
}

// Writes the digest to path; false when it cannot.
inline bool writedigest(const std::string& path) {
  std::FILE* d = std::fopen(path.c_str(), "wb");
  if (d == nullptr) return false;
  const bool ok = std::fwrite(g_digest.data(), 1, g_digest.size(), d) == g_digest.size();
  return std::fclose(d) == 0 && ok;
}

// ---------------------------------------------------------------------------
// Files in the work folder, written from byte arrays

using Bytes = std::vector<unsigned char>;
inline std::string g_work = ".";

inline std::string path(const std::string& name) { return g_work + "/" + name; }

inline std::string writefile(const std::string& name, const Bytes& b) {
  const std::string p = path(name);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) {
    std::printf("cannot write %s\n", p.c_str());
    std::exit(2);
  }
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return p;
}

// ---------------------------------------------------------------------------
// The libraries: functions by their stdcall names, variables by name

typedef int32_t(VOXCALL* rdscore_fn)(const char*, const char*, const char*, int32_t, char*, int32_t*, void*,
                                     int32_t, int32_t);  // rdbin16, rdtalbin16
typedef int32_t(VOXCALL* wrtbin16_fn)(int32_t, int32_t, int16_t*, int32_t, const int16_t*, int32_t, int32_t,
                                      int32_t, int32_t, int32_t, int32_t, const int16_t*, const float*, int32_t);
typedef int32_t(VOXCALL* rdtbsrbn16_fn)(const char*, const char*, void*, int32_t, int32_t);
typedef int32_t(VOXCALL* dwrblk16bin_fn)(const int16_t*, int16_t*, int32_t, const int16_t*, int32_t, int32_t,
                                         int32_t, int32_t, const int16_t*, int32_t, const float*);
typedef int32_t(VOXCALL* wtalbin16_fn)(int32_t, int32_t, int32_t, int16_t*, int32_t, const int16_t*, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, int32_t);
typedef int32_t(VOXCALL* libmain_fn)(int32_t, int32_t, int32_t, int32_t);
typedef void(VOXCALL* setmsghook_fn)(voxmsghook);

struct Lib {
  const char* name;
  void* handle = nullptr;

  void* sym(const char* plain, int argbytes) const {
#if defined(_WIN32) && !defined(_WIN64)
    char decorated[64];
    if (argbytes >= 0)
      std::snprintf(decorated, sizeof decorated, "%s@%d", plain, argbytes);
    else
      std::snprintf(decorated, sizeof decorated, "%s", plain);
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), decorated));
#elif defined(_WIN32)
    // 64-bit Windows has one calling convention and undecorated names.
    (void)argbytes;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), plain));
#else
    (void)argbytes;
    return dlsym(handle, plain);
#endif
  }
  template <class T>
  T fn(const char* plain, int argbytes) const {
    void* p = sym(plain, argbytes);
    if (p == nullptr) {
      check(false, "%s exports the function %s (%d argument bytes)", name, plain, argbytes);
      std::exit(1);
    }
    T f;
    std::memcpy(&f, &p, sizeof f);
    return f;
  }
  template <class T>
  T* var(const char* plain) const {
    void* p = sym(plain, -1);
    if (p == nullptr) {
      check(false, "%s exports the variable %s", name, plain);
      std::exit(1);
    }
    return static_cast<T*>(p);
  }
};

inline std::string g_libdir;

inline Lib openlib(const char* name) {
  Lib l;
  l.name = name;
#if defined(_WIN32)
  std::string file = std::string(name) + (sizeof(void*) == 8 ? "64.dll" : "32.dll");
  if (!g_libdir.empty()) file = g_libdir + "/" + file;
  l.handle = reinterpret_cast<void*>(LoadLibraryA(file.c_str()));
#else
  std::string file = "lib" + std::string(name) + ".so";
  if (!g_libdir.empty()) file = g_libdir + "/" + file;
  l.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (l.handle == nullptr) {
    std::printf("cannot load %s\n", file.c_str());
    std::exit(1);
  }
  return l;
}

// The engine state of one library, reached through its exports.
struct State {
  int16_t (*wtb)[6][80];
  int32_t* numtb;
  int32_t* tblsize;
  int32_t* freqdim;
  int32_t* srlen;
  int32_t* datapos;
  int32_t* tdata = nullptr;  // scorevox, dryvox
  void* freq;                // float[20] (scorevox, dryvox) or int32[20] (blockvox)
  bool intfreq;
  int32_t *dur, *trans, *sampstdur, *sampsttr, *sampsttbl, *sampstdif;
  int16_t* tailbuf = nullptr;  // scorevox (10000), blockvox (12000)
  int tailsize = 0;
  char* msg;

  State(const Lib& l, bool hastdata, bool intf, int tail) : intfreq(intf), tailsize(tail) {
    wtb = l.var<int16_t[6][80]>("wtb");
    numtb = l.var<int32_t>("numtb");
    tblsize = l.var<int32_t>("tblsize");
    freqdim = l.var<int32_t>("freqdim");
    srlen = l.var<int32_t>("srlen");
    datapos = l.var<int32_t>("datapos");
    if (hastdata) tdata = l.var<int32_t>("tdata");
    freq = l.var<void>("freq");
    dur = l.var<int32_t>("dur");
    trans = l.var<int32_t>("trans");
    sampstdur = l.var<int32_t>("sampstdur");
    sampsttr = l.var<int32_t>("sampsttr");
    sampsttbl = l.var<int32_t>("sampsttbl");
    sampstdif = l.var<int32_t>("sampstdif");
    if (tail > 0) tailbuf = l.var<int16_t>("tailbuf");
    msg = l.var<char>("msg");
  }

  void outbank() const {
    out("  numtb=%d", *numtb);
    outints("tblsize", tblsize, 12);
    out(" wtb=%s srlen=%d\n", hex64(fnv(wtb, sizeof(int16_t) * 11 * 6 * 80)).c_str(), *srlen);
  }
  void outnote() const {
    out("  datapos=%d", *datapos);
    if (intfreq)
      outints("freq", static_cast<const int32_t*>(freq), 20);
    else
      outfloats("freq", static_cast<const float*>(freq), 20);
    outints("dur", dur, 20);
    outints("trans", trans, 20);
    outints("sampstdur", sampstdur, 20);
    outints("sampsttr", sampsttr, 20);
    outints("sampsttbl", sampsttbl, 8);
    outints("sampstdif", sampstdif, 8);
    if (tailbuf != nullptr) out(" tailbuf=%s", hex64(fnv(tailbuf, sizeof(int16_t) * static_cast<size_t>(tailsize))).c_str());
    out("\n");
  }
};

// Buffers of the host.
}  // namespace cc
