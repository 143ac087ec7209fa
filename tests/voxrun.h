// SPDX-License-Identifier: MIT
// Running the built vox as a user does, and reading its WAV files back with
// libsndfile, for the tests of the tool.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace voxtest {

struct Result {
  int status = -1;
  std::string out;  // standard output and standard error
};

// Runs a shell command and collects what it writes to its standard output.
inline Result collect(const std::string& cmd) {
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[65536];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline Result run(const std::string& cmd) { return collect(cmd + " 2>&1"); }

// Standard output alone (standard error goes to `err` when given).
inline Result runout(const std::string& cmd, std::string* err = nullptr) {
  char name[] = "/tmp/voxerr.XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  const Result r = collect(cmd + " 2>" + name);
  if (err != nullptr) {
    std::ifstream in(name, std::ios::binary);
    err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(name);
  return r;
}

inline std::string vox() { return VOX_EXE; }

// A fresh directory for one test, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "voxtest.XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  // Names of the files in the directory.
  std::vector<std::string> files() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(path)) v.push_back(e.path().filename().string());
    return v;
  }
};

inline void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
inline void put(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline std::vector<unsigned char> get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A background recording as vox background import writes it: the canonical
// 44-byte header at `rate`, then `bytes` data bytes, samples of value v.
inline std::vector<unsigned char> background(int bytes, int16_t v, int rate) {
  std::vector<unsigned char> b;
  auto put32 = [&](uint32_t x) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(x >> (8 * i)));
  };
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  const auto n = static_cast<uint32_t>(bytes);
  tag("RIFF");
  put32(36 + n);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put32(1 | 1 << 16);  // PCM, mono
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate) * 2);
  put32(2 | 16 << 16);  // block align 2, 16 bits
  tag("data");
  put32(n);
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(i % 2 == 0 ? v & 0xFF : (v >> 8) & 0xFF));
  return b;
}

struct Wav {
  bool ok = false;
  SF_INFO info{};
  std::vector<int16_t> samples;
};

inline Wav readwav(const std::string& path) {
  Wav w;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
  if (f == nullptr) return w;
  w.samples.resize(static_cast<size_t>(w.info.frames * w.info.channels));
  w.ok = sf_read_short(f, w.samples.data(), static_cast<sf_count_t>(w.samples.size())) ==
         static_cast<sf_count_t>(w.samples.size());
  sf_close(f);
  return w;
}

}  // namespace voxtest
