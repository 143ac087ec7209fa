// SPDX-License-Identifier: MIT
// Renderer throughput, in output samples per second: the engine's renderer
// against the frozen per-sample copy in tests/reference/, in one run, on
// note-heavy phrases (notes of several segments gliding from pitch to pitch
// through all six stages, with rests between them) at 22050 and 44100
// samples per second, without echo and with 3 and 8 taps.
//
// Compiled once per library (VOX_LIB_SCOREVOX, _BLOCKVOX or _DRYVOX) with the
// engine sources, like the differential test. Benchmark names read
// "<lib>/<path>/<rate>/<taps>": <path> "engine" or "reference" measures one
// path's throughput, "speedup" runs both in turn and reports their ratio;
// bench/speedup.awk turns a run's JSON output into the speed-up line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "reference/render.h"

#include "library_traits.h"

constexpr int32_t kPitchUnit = Traits::pitch == vox::Pitch::tenths ? 10 : 1;

namespace {

// One phrase: a rest, two notes of 2 s whose glides run through every
// stage of envelope type 0 (breakpoints up to 2 s), a shorter note of three
// segments, and a rest between them; then the end of the phrase.
std::vector<int32_t> phrase() {
  std::vector<int32_t> p = {150, 15};
  auto note = [&](int32_t head, std::initializer_list<int32_t> pitches, int32_t steady, int32_t glide, int32_t last) {
    p.push_back(150 + static_cast<int32_t>(pitches.size()));
    p.push_back(head);
    size_t i = 0;
    for (int32_t f : pitches) {
      p.push_back(f * kPitchUnit);
      p.push_back(++i < pitches.size() ? steady : last);
      if (i < pitches.size()) p.push_back(glide);
    }
  };
  note(905, {220, 262, 330, 294, 392}, 30, 12, 32);  // 4 x 42 + 32 = 200 cs
  p.insert(p.end(), {150, 10});
  note(702, {440, 392, 523, 494}, 40, 14, 38);  // 3 x 54 + 38 = 200 cs
  note(610, {330, 349, 262}, 30, 15, 30);       // 120 cs
  p.push_back(149);
  return p;
}

struct Setup {
  std::vector<int32_t> words;
  std::vector<int16_t> block;
  std::vector<int16_t> bg;
  std::vector<int16_t> out;
  int16_t echodel[8];
  float echogain[8];
};

// The phrase into tdata, in a library that plays score files.
template <class T>
void setevents(const std::vector<int32_t>& words) {
  if constexpr (T::score == vox::Score::file) std::copy(words.begin(), words.end(), T::events().begin());
}

Setup& setup() {
  static Setup s = [] {
    Setup n;
    // Six stages that morph from a sine towards a brighter wave.
    numtb = 6;
    for (int set = 0; set < 11; ++set) {
      tblsize[set] = set % 2 == 0 ? 80 : 64;
      for (int st = 0; st < 6; ++st)
        for (int i = 0; i < tblsize[set]; ++i) {
          const double x = 2 * 3.141592653589793 * i / tblsize[set];
          wtb[set][st][i] = static_cast<int16_t>(9000 * std::sin(x) + 1500.0 * st * std::sin(3 * x + set));
        }
    }
    n.bg.resize(48000);
    uint32_t r = 12345;
    for (auto& v : n.bg) {
      r = r * 1664525u + 1013904223u;
      v = static_cast<int16_t>(static_cast<int32_t>(r >> 16) % 4000 - 2000);
    }
    srlen = static_cast<int32_t>(n.bg.size());
    n.words = phrase();
    n.block.assign(n.words.begin(), n.words.end());
    n.words.push_back(139);
    n.block.push_back(139);
    setevents<Traits>(n.words);
    n.out.resize(600000);
    const int16_t del[8] = {1100, 450, 700, 300, 250, 900, 500, 350};
    const float gain[8] = {0.35f, 0.25f, 0.15f, 0.1f, 0.08f, 0.06f, 0.05f, 0.04f};
    for (int t = 0; t < 8; ++t) {
      n.echodel[t] = del[t];
      n.echogain[t] = gain[t];
    }
    return n;
  }();
  return s;
}

vox::RenderArgs args(int32_t rate, int32_t taps) {
  Setup& s = setup();
  vox::RenderArgs a;
  a.restart = 1;
  a.startpos = 0;
  a.blkdata = s.block.data();
  a.sampdata = s.out.data();
  a.bufbytes = static_cast<int32_t>(s.out.size() * 2);
  a.srdata = s.bg.data();
  a.samprate = rate;
  a.envtype = 0;
  a.srweight = 4;
  a.numecho = taps;
  a.echodel = s.echodel;
  a.echogain = s.echogain;
  return a;
}

template <bool Engine>
void BM_render(benchmark::State& state, int32_t rate, int32_t taps) {
  const vox::RenderArgs a = args(rate, taps);
  int64_t samples = 0;
  for (auto _ : state) {
    vox::FpEnv env;  // as every export holds one
    const int32_t n = Engine ? vox::render<Traits>(a) : voxref::render<Traits>(a);
    if (n <= 0) {
      state.SkipWithError("the phrase did not render");
      break;
    }
    samples += n;
    benchmark::DoNotOptimize(setup().out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(samples);
}

double cputime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Both paths in turn within each iteration, each timed on the thread's CPU
// clock, so that a machine whose load changes during the run slows both
// alike: the counter "speedup" is the reference's time over the engine's.
void BM_speedup(benchmark::State& state, int32_t rate, int32_t taps) {
  const vox::RenderArgs a = args(rate, taps);
  double tref = 0;
  double teng = 0;
  int64_t samples = 0;
  for (auto _ : state) {
    vox::FpEnv env;
    const double t0 = cputime();
    const int32_t n = voxref::render<Traits>(a);
    benchmark::ClobberMemory();
    const double t1 = cputime();
    const int32_t m = vox::render<Traits>(a);
    benchmark::ClobberMemory();
    const double t2 = cputime();
    if (n <= 0 || m != n) {
      state.SkipWithError("the phrase did not render alike");
      break;
    }
    tref += t1 - t0;
    teng += t2 - t1;
    samples += n;
  }
  if (teng > 0) {
    state.counters["speedup"] = tref / teng;
    state.counters["engine_Msps"] = static_cast<double>(samples) / teng / 1e6;
    state.counters["reference_Msps"] = static_cast<double>(samples) / tref / 1e6;
  }
}

// The chain that no renderer can avoid, one sample after another: the phase
// as a running float sum (rounded to float at every step) and one
// interpolated read of a table, written to the buffer.
struct FloorTable {
  double v[64];
  double d[64];
};
const FloorTable& floortable() {
  static const FloorTable t = [] {
    FloorTable n{};
    for (int i = 0; i < 64; ++i) n.v[i] = std::round(9000 * std::sin(2 * 3.141592653589793 * i / 64));
    for (int i = 0; i < 64; ++i) n.d[i] = n.v[(i + 1) & 63] - n.v[i];
    return n;
  }();
  return t;
}

void floorchain(int16_t* out, int32_t n, float phinc) {
  const FloorTable& t = floortable();
  float phase = 0.0f;
  for (int32_t j = 0; j < n; ++j) {
    phase += phinc;
    const auto ip = static_cast<int32_t>(phase);
    const double frac = static_cast<double>(phase - static_cast<float>(ip));
    const int32_t i = ip & 63;
    out[j] = static_cast<int16_t>(static_cast<int32_t>(t.v[i] + t.d[i] * frac));
  }
}

// In turn within each iteration, on the thread's CPU clock: the engine
// without echo, with 3 and with 8 taps, then the floor over as many samples
// as the phrase has. The counters: each rendering's throughput as a fraction
// of the floor's (floor_0, floor_3), and the echo's cost as the time with
// taps over the time without (echo_3, echo_8). The buffer holds the phrase
// and one sample more, as a host sizes it (vox does): the engine clears a
// buffer whole when there is echo, and the rest of a larger one would be
// counted as the echo's cost.
void BM_floor(benchmark::State& state, int32_t rate) {
  const bool echo = !Traits::tail().empty();
  const int32_t phrase = [&] {
    vox::FpEnv env;
    return vox::render<Traits>(args(rate, 0));
  }();
  std::vector<int32_t> tapcounts = {0};
  if (echo) tapcounts.insert(tapcounts.end(), {3, 8});
  std::vector<double> t(tapcounts.size(), 0.0);
  std::vector<int16_t> floorout(setup().out.size());
  const float phinc = static_cast<float>(64.0 * 330.0 / rate);
  double tfloor = 0;
  for (auto _ : state) {
    vox::FpEnv env;
    int32_t n = 0;
    for (size_t k = 0; k < tapcounts.size(); ++k) {
      vox::RenderArgs a = args(rate, tapcounts[k]);
      a.bufbytes = std::min(a.bufbytes, 2 * (phrase + 1));
      const double t0 = cputime();
      const int32_t m = vox::render<Traits>(a);
      benchmark::ClobberMemory();
      t[k] += cputime() - t0;
      if (m <= 0 || (k > 0 && m != n)) {
        state.SkipWithError("the phrase did not render alike");
        return;
      }
      n = m;
    }
    const double t0 = cputime();
    floorchain(floorout.data(), n, phinc);
    benchmark::DoNotOptimize(floorout.data());
    benchmark::ClobberMemory();
    tfloor += cputime() - t0;
  }
  state.counters["floor_0"] = tfloor / t[0];
  if (echo) {
    state.counters["floor_3"] = tfloor / t[1];
    state.counters["echo_3"] = t[1] / t[0];
    state.counters["echo_8"] = t[2] / t[0];
  }
}

void register_all() {
  const bool echo = !Traits::tail().empty();
  for (int32_t rate : {22050, 44100})
    for (int32_t taps : {0, 3, 8}) {
      if (taps > 0 && !echo) continue;
      char name[64];
      std::snprintf(name, sizeof name, "%s/reference/%d/%d", kLib, rate, taps);
      benchmark::RegisterBenchmark(name, BM_render<false>, rate, taps)->Unit(benchmark::kMillisecond);
      std::snprintf(name, sizeof name, "%s/engine/%d/%d", kLib, rate, taps);
      benchmark::RegisterBenchmark(name, BM_render<true>, rate, taps)->Unit(benchmark::kMillisecond);
      std::snprintf(name, sizeof name, "%s/speedup/%d/%d", kLib, rate, taps);
      benchmark::RegisterBenchmark(name, BM_speedup, rate, taps)->Unit(benchmark::kMillisecond);
    }
  for (int32_t rate : {22050, 44100}) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/floor/%d", kLib, rate);
    benchmark::RegisterBenchmark(name, BM_floor, rate)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

// VOX_BENCH_LANES=four, two or one narrows the tone's and the echo's lanes,
// to measure what a processor without AVX-512 gets: four is AVX2 (the
// tone's groups of eight in two registers, the echo in groups of four), two
// is SSE2 alone, one turns the echo's lanes off as well.
void narrow_lanes() {
  const char* env = std::getenv("VOX_BENCH_LANES");
  const std::string w = env != nullptr ? env : "";
  if (w == "four") {
    vox::echo_lanes_allowed = vox::EchoLanes::four;
    vox::tone_avx512_allowed = false;
  }
  if (w == "two") {
    vox::echo_lanes_allowed = vox::EchoLanes::two;
    vox::lanes_allowed = vox::Lanes::two;
  }
  if (w == "one") {
    vox::echo_lanes_allowed = vox::EchoLanes::off;
    vox::lanes_allowed = vox::Lanes::one;
  }
}

int main(int argc, char** argv) {
  narrow_lanes();
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
