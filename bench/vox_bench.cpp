// SPDX-License-Identifier: MIT
// vox end to end: `vox render` and `vox render-blocks` run as processes on a
// generated score of ten minutes at 22050 samples per second with 3 taps,
// against the engine rendering the same phrases into memory (the libraries
// called in this process, a buffer sized for the longest phrase). Within
// each iteration both are timed in turn; the counter "ratio" is the median
// over the iterations of the tool's processor time (user and system, from
// its start to its exit) over the engine's, "wall_ratio" the same on the
// wall clock. Each iteration's pair ran within a tenth of a second of each
// other, so a machine that others share slows both alike; the median keeps
// an iteration that a neighbour slowed on one side only from moving the
// figure, where a ratio of sums takes in all of its delay.
//
// The score: phrases of about ten seconds, each a rest, two notes, a shorter
// rest and a third note; every note has 2 to 5 segments joined by glides and
// lasts over 2.7 s, so that envelope type 1 takes it through all six stages.
// The input files are made once, in a temporary directory, by vox itself.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

#include "blockvox.h"
#include "scorevox.h"

extern char** environ;

namespace {

constexpr int32_t kRate = 22050;
constexpr int16_t kDel[3] = {2205, 2205, 2205};
constexpr float kGain[3] = {0.35f, 0.2f, 0.1f};
const char* const kEcho = "2205:0.35,2205:0.2,2205:0.1";

class Lcg {
 public:
  int32_t in(int32_t lo, int32_t hi) {
    s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + static_cast<int32_t>((s_ >> 33) % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t s_ = 20261212;
};

// A word and a number: "rest " and 20 make "rest 20" (appended, which g++ 12
// does not misread as an overlapping copy).
std::string cat(const char* word, int32_t v) {
  std::string s(word);
  s += std::to_string(v);
  return s;
}

// The score in three forms: the score text (pitches in tenths of a hertz),
// the block text (hertz, one phrase per line) and the blocks' words.
struct Score {
  std::string tenths = "unit tenths\n";
  std::string hz;
  std::vector<std::vector<int16_t>> blocks = {{}};

  void add(const std::string& both, std::initializer_list<int32_t> words) {
    hz += both;
    tenths += both;
    for (int32_t w : words) blocks.back().push_back(static_cast<int16_t>(w));
  }
  void rest(int32_t cs) { add(cat("rest ", cs) + " ", {150, cs}); }
  // Over 2.7 s in all: the glides first, the rest shared by the segments.
  void note(Lcg& g) {
    const int32_t segs = g.in(2, 5);
    const int32_t level = g.in(6, 9);
    const int32_t set = g.in(0, 4);
    add(cat("note ", level) + cat(" ", set), {150 + segs, 100 * level + set});
    std::vector<int32_t> glide;
    int32_t glides = 0;
    for (int32_t i = 0; i + 1 < segs; ++i) glides += glide.emplace_back(g.in(10, 25));
    const int32_t steady = (g.in(275, 300) - glides) / segs + 1;
    for (int32_t i = 0; i < segs; ++i) {
      const int32_t f = g.in(110, 880);
      hz += cat(" ", f);
      tenths += cat(" ", 10 * f);
      add(cat("@", steady), {f, steady});
      if (i + 1 < segs) add(cat(" >", glide[static_cast<size_t>(i)]), {glide[static_cast<size_t>(i)]});
    }
    add(" ", {});
  }
  void phrase() {
    add("phrase\n", {149});
    blocks.emplace_back();
  }
};

// Phrases of a rest, two notes, a shorter rest and a third note, up to ten
// minutes.
Score makescore() {
  Lcg g;
  Score s;
  for (int32_t cs = 0; cs < 60000;) {
    const int32_t rest = g.in(100, 200);
    const int32_t gap = g.in(20, 50);
    s.rest(rest);
    s.note(g);
    s.note(g);
    s.rest(gap);
    s.note(g);
    s.phrase();
    cs += rest + gap + 3 * 280;
  }
  s.blocks.pop_back();
  s.tenths += "end\n";
  return s;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

double cputime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Files {
  std::string dir, scoretext, score, blocks, bank, background, out;
  std::vector<std::vector<int16_t>> words;  // the blocks, as blockvox takes them

  Files() {
    char tmpl[] = "/tmp/voxbenchXXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
    const Score s = makescore();
    words = s.blocks;
    scoretext = write("score.vxs", s.tenths);
    blocks = write("blocks.txt", s.hz);
    score = dir + "/score.bin";
    bank = dir + "/bank.bin";
    out = dir + "/out.wav";
    background = write("background.wav", wav());
    if (run({"score", "compile", scoretext, "-o", score}) != 0 ||
        run({"bank", "build", VOX_DEMO_BANK, "-o", bank}) != 0)
      std::abort();
  }
  ~Files() {
    for (const std::string* p : {&scoretext, &score, &blocks, &bank, &background, &out}) std::remove(p->c_str());
    rmdir(dir.c_str());
  }
  std::string write(const char* name, const std::string& bytes) const {
    std::string p = dir + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return p;
  }
  // Three seconds of quiet noise in the canonical 44-byte-header WAV.
  static std::string wav() {
    const uint32_t n = 3 * kRate;
    std::string b = "RIFF";
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(36 + 2 * n, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(2 * kRate, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(2 * n, 4);
    Lcg g;
    for (uint32_t i = 0; i < n; ++i) put(static_cast<uint32_t>(g.in(-1500, 1500)), 2);
    return b;
  }
  // Runs vox with its output out of sight; returns its exit status, and the
  // processor time it took (user and system) in cpu.
  static int run(std::vector<std::string> args, double* cpu = nullptr) {
    args.insert(args.begin(), VOX_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    rusage ru{};
    if (err != 0 || wait4(pid, &status, 0, &ru) != pid) return -1;
    if (cpu != nullptr) *cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

const Files& files() {
  static Files f;
  return f;
}


// What both renderings share: the phrase buffer, sized once from a first
// pass, and the recording.
struct Host {
  std::vector<int16_t> srdata = std::vector<int16_t>(3 * kRate + 64);
  std::vector<int16_t> buf;
  int64_t samples = 0;
  int32_t longest = 0;
  void played(int32_t n) {
    samples += n;
    longest = std::max(longest, n);
  }
};

// All phrases through scorevox, as vox render plays them.
void scorevox_all(Host& h, const Files& f) {
  char captext[64];
  int32_t cappos[8];
  if (rdbin16(f.score.c_str(), f.bank.c_str(), f.background.c_str(), 0, captext, cappos, h.srdata.data(), 2, 0) < 0)
    std::abort();
  h.samples = 0;
  for (int32_t first = 1;; first = 0) {
    const int32_t r = wrtbin16(first, 0, h.buf.data(), static_cast<int32_t>(2 * h.buf.size()), h.srdata.data(), kRate,
                               1, 2, 0, 0, 3, kDel, kGain, 0);
    if (r < 0) break;
    h.played(r);
  }
}

// All blocks through blockvox, as vox render-blocks plays them.
void blockvox_all(Host& h, const Files& f) {
  if (rdtbsrbn16(f.bank.c_str(), f.background.c_str(), h.srdata.data(), 2, 0) != 0) std::abort();
  h.samples = 0;
  for (const auto& w : f.words) {
    const int32_t r = dwrblk16bin(w.data(), h.buf.data(), static_cast<int32_t>(2 * h.buf.size()), h.srdata.data(),
                                  kRate, 1, 2, 3, kDel, 0, kGain);
    if (r < 0) std::abort();
    h.played(r);
  }
}

template <bool Blocks>
void BM_vox(benchmark::State& state) {
  const Files& f = files();
  Host h;
  h.buf.resize(60 * kRate);  // first pass: the phrase lengths
  auto engine = [&] { Blocks ? blockvox_all(h, f) : scorevox_all(h, f); };
  engine();
  const int64_t total = h.samples;
  h.buf.assign(static_cast<size_t>(h.longest) + 1, 0);  // as vox sizes it
  std::vector<std::string> args = {Blocks ? "render-blocks" : "render", Blocks ? f.blocks : f.score,
                                   "-b", f.bank, "-g", f.background, "-l", "2", "-r", std::to_string(kRate),
                                   "-e", "1", "-w", "2", "--echo", kEcho, "-o", f.out};
  // Processor time (user and system) decides the ratio: on a machine that
  // others share, waiting for a processor would count on the wall clock.
  double teng = 0;
  double tvox = 0;
  std::vector<double> ratios, wallratios;
  for (auto _ : state) {
    const double w0 = now();
    const double c0 = cputime();
    engine();
    const double ceng = cputime() - c0;
    std::remove(f.out.c_str());  // a new file each time, not the last one's pages to drop
    const double w1 = now();
    double cpu = 0;
    const int status = Files::run(args, &cpu);
    wallratios.push_back((now() - w1) / (w1 - w0));
    ratios.push_back(cpu / ceng);
    teng += ceng;
    tvox += cpu;
    if (status != 0 || h.samples != total) {
      state.SkipWithError("vox or the engine failed");
      return;
    }
  }
  const auto per = [&](double t) { return 1e3 * t / static_cast<double>(state.iterations()); };
  state.counters["ratio"] = median(ratios);
  state.counters["wall_ratio"] = median(wallratios);
  state.counters["engine_ms"] = per(teng);
  state.counters["vox_ms"] = per(tvox);
  state.counters["seconds_of_audio"] = static_cast<double>(total) / kRate;
}

}  // namespace

BENCHMARK(BM_vox<false>)->Name("vox/render")->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_vox<true>)->Name("vox/render-blocks")->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
