// SPDX-License-Identifier: MIT
// Loading a 50 MB background recording through each library's loader
// (rdbin16, rdtalbin16, rdtbsrbn16), against a plain fread of the same file
// into memory. The loader should stay within about
// twice the plain read. The files are made in a temporary directory at start
// and removed at the end; both sides read them from the page cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blockvox.h"
#include "dryvox.h"
#include "scorevox.h"

namespace {

// The sample data comes to 50 MiB (52428800 bytes). The background file and the shared buffer each
// add 44 bytes in front of it, so every load moves 52428844 bytes.
constexpr size_t kDataBytes = 50u * 1024 * 1024;

// Builds every input once in a fresh directory under /tmp, and the destructor deletes them again
// when the program exits.
struct Files {
  std::string dir, score, bank, background, longscore;

  Files() {
    // mkdtemp replaces the six X characters in place. The program aborts if that fails, because no
    // benchmark can run without its files.
    char tmpl[] = "/tmp/voxbenchXXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
    score = write("score.bin", {139});
    // Two stages, eleven sets of one sample.
    std::vector<uint8_t> b = {2, 0};
    // Each set adds six bytes, so the bank is 2 + 11 × 6 = 68 bytes long.
    for (int s = 0; s < 11; ++s) b.insert(b.end(), {1, 0, 0x10, 0, 0x20, 0});
    bank = write("bank.bin", b);
    std::vector<uint8_t> wav(44 + kDataBytes);
    // Each byte is bits 24 to 31 of its index times the constant, so the 50 MiB are not one
    // repeated value.
    for (size_t i = 0; i < wav.size(); ++i) wav[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    background = write("back.wav", wav);
    // The longest score: 2959 phrase ends and a note, then the end.
    std::vector<uint8_t> sc(2959 + 7, 149);
    const uint8_t note[7] = {151, 3, 0x85, 0x11, 0x30, 0x32, 139};
    std::copy(note, note + 7, sc.begin() + 2959);
    longscore = write("long.bin", sc);
  }
  ~Files() {
    // short.wav is not in this list, because BM_Rdbin16LongScore writes and removes it itself.
    for (const std::string* p : {&score, &bank, &background, &longscore}) std::remove(p->c_str());
    rmdir(dir.c_str());
  }
  // Aborts on a failed open or a short write, so a benchmark never starts with a missing or
  // truncated file.
  std::string write(const char* name, const std::vector<uint8_t>& bytes) const {
    std::string p = dir + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return p;
  }
};

// This local static is built by whichever benchmark runs first and lasts until exit, so all
// benchmarks read the same files.
const Files& files() {
  static Files f;
  return f;
}

// One buffer, the size of the background file, is reused by every benchmark, which keeps
// allocation out of the timings.
std::vector<uint8_t>& buffer() {
  static std::vector<uint8_t> b(kDataBytes + 44);
  return b;
}

void BM_PlainFread(benchmark::State& state) {
  const Files& f = files();
  std::vector<uint8_t>& buf = buffer();
  for (auto _ : state) {
    std::FILE* fp = std::fopen(f.background.c_str(), "rb");
    // The buffer is exactly the file's size, so a full read returns 52428844.
    const size_t got = std::fread(buf.data(), 1, buf.size(), fp);
    std::fclose(fp);
    if (got != kDataBytes + 44) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  // Counts the same bytes per iteration as the loader benchmarks, so their rates compare directly
  // with this one.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataBytes + 44));
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rdbin16Background(benchmark::State& state) {
  const Files& f = files();
  std::vector<uint8_t>& buf = buffer();
  char captext[8];
  int32_t cappos[2];
  for (auto _ : state) {
    const int32_t r = rdbin16(f.score.c_str(), f.bank.c_str(), f.background.c_str(), 0, captext, cappos,
                              buf.data(), 0, 0);
    // Only a return of 0 counts as a load.
    if (r != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataBytes + 44));
}
BENCHMARK(BM_Rdbin16Background)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rdtalbin16Background(benchmark::State& state) {
  const Files& f = files();
  std::vector<uint8_t>& buf = buffer();
  char captext[8];
  int32_t cappos[2];
  for (auto _ : state) {
    const int32_t r = rdtalbin16(f.score.c_str(), f.bank.c_str(), f.background.c_str(), 0, captext, cappos,
                                 buf.data(), 0, 0);
    if (r != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataBytes + 44));
}
BENCHMARK(BM_Rdtalbin16Background)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rdtbsrbn16Background(benchmark::State& state) {
  const Files& f = files();
  std::vector<uint8_t>& buf = buffer();
  for (auto _ : state) {
    // rdtbsrbn16 passes these to vox::load<Blockvox> as the bank, background, target, banklayout 0
    // and tracepos 0.
    const int32_t r = rdtbsrbn16(f.bank.c_str(), f.background.c_str(), buf.data(), 0, 0);
    if (r != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataBytes + 44));
}
BENCHMARK(BM_Rdtbsrbn16Background)->Unit(benchmark::kMillisecond)->UseRealTime();

// The byte-wise readers on the longest score, beside the smallest legal
// background.
void BM_Rdbin16LongScore(benchmark::State& state) {
  const Files& f = files();
  std::vector<uint8_t>& buf = buffer();
  char captext[8];
  int32_t cappos[2];
  // Writes 1044 zero bytes, 1000 past the 44 leading bytes, each time the function runs; the file
  // is removed after the loop.
  const std::string shortbg = f.write("short.wav", std::vector<uint8_t>(1044, 0));
  for (auto _ : state) {
    const int32_t r = rdbin16(f.longscore.c_str(), f.bank.c_str(), shortbg.c_str(), 0, captext, cappos,
                              buf.data(), 0, 0);
    // The load counts as correct only when it returns exactly 2963.
    if (r != 2963) state.SkipWithError("load failed");
  }
  std::remove(shortbg.c_str());
}
// Without UseRealTime this benchmark reports CPU time, unlike the others.
BENCHMARK(BM_Rdbin16LongScore)->Unit(benchmark::kMicrosecond);

}  // namespace
