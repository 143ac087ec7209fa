// SPDX-License-Identifier: MIT
// The echo of a run, with values worked out by hand, in every lane width and
// one sample at a time: runs of 19 and 37 samples give full groups of eight,
// four and two and ragged ends, and short delays force narrower groups.
#include "../core/echolanes.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

constexpr vox::EchoLanes kWidths[] = {vox::EchoLanes::eight, vox::EchoLanes::four, vox::EchoLanes::two,
                                      vox::EchoLanes::off};

// One tap whose delayed samples all lie before the run: out[0..19) holds z,
// the run out[19..38) holds y, and every sample of the run gets `want`.
struct MixCase {
  const char* what;
  bool note;
  int16_t y, z;
  float g;
  int16_t want;
};

const MixCase kMixes[] = {
    // 11 x 0.5 = 5.5; the note form truncates 7 x 0.5 = 3.5 to 3 first:
    // 8.5 -> 8, the rest form sums 5.5 + 3.5 = 9.
    {"note form truncates the delayed share", true, 11, 7, 0.5f, 8},
    {"rest form sums before truncating", false, 11, 7, 0.5f, 9},
    // Toward zero: -5.5 + trunc(-3.5) = -8.5 -> -8; -5.5 - 3.5 = -9.
    {"negative note form", true, -11, -7, 0.5f, -8},
    {"negative rest form", false, -11, -7, 0.5f, -9},
    // g = 0.3f = 0.300000011920928955078125, 1 - g exact in double: 7 x keep
    // = 4.8999999165..., 7 x g = 2.1000000834... -> 2 in the note form,
    // 6.8999... -> 6; the rest form's exact sum is 7.
    {"float gain, note form", true, 7, 7, 0.3f, 6},
    {"float gain, rest form", false, 7, 7, 0.3f, 7},
    // g = 2^-20 x (1 + 2^-23): keep has 44 significant bits, too many for
    // its product with y to be exact, so no lanes fuse it. 11 - 11g and
    // 11 - 4g both truncate to 10 (the note form's 7g truncates to 0).
    {"a tiny gain, note form", true, 11, 7, 0x1.000002p-20f, 10},
    {"a tiny gain, rest form", false, 11, 7, 0x1.000002p-20f, 10},
    // keep = -1: 20000 + 2 x 20000 = 60000 -> low 16 bits 60000 - 65536.
    {"a gain above 1 wraps", true, -20000, 20000, 2.0f, -5536},
    // keep = -16383: 32768 x 16383 + 32767 x 16384 = 1073692672
    // = 16383 x 65536 + 16384.
    {"the largest gain", false, -32768, 32767, 16384.0f, 16384},
};

struct Fixture {
  std::vector<int16_t> out;
  std::vector<int16_t> tail;
  std::vector<int32_t> del;
  std::vector<double> gain, keep;

  Fixture(std::vector<int32_t> d, std::vector<float> g, int32_t tailsize) : tail(static_cast<size_t>(tailsize)), del(d) {
    for (float f : g) {
      gain.push_back(f);
      keep.push_back(1.0 - static_cast<double>(f));
    }
    for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<int16_t>(500 + i);
  }
  void run(int32_t p0, int32_t p1, bool note) {
    vox::echolanes({out.data(), p0, p1, static_cast<int32_t>(del.size()), del.data(), gain.data(), keep.data(),
                    tail.data(), static_cast<int32_t>(tail.size()), note});
  }
};

TEST(Echolanes, HandWorkedMixesInEveryWidth) {
  for (const vox::EchoLanes lanes : kWidths) {
    vox::echo_lanes_allowed = lanes;
    for (const MixCase& c : kMixes) {
      Fixture f({19}, {c.g}, 8);
      f.out.assign(19, c.z);
      f.out.resize(38, c.y);
      f.out.push_back(0x5555);  // a guard sample
      f.run(19, 38, c.note);
      for (int32_t p = 19; p < 38; ++p)
        EXPECT_EQ(f.out[static_cast<size_t>(p)], c.want) << c.what << ", sample " << p << ", lanes "
                                                         << static_cast<int>(lanes);
      EXPECT_EQ(f.out[0], c.z) << c.what;
      EXPECT_EQ(f.out.back(), 0x5555) << c.what;
    }
  }
  vox::echo_lanes_allowed = vox::EchoLanes::eight;
}

// The tail: before the tap's delay the sample mixes tail[p] without the note
// form's inner truncation, 11 x 0.5 + 7 x 0.5 = 9 (8 with it).
TEST(Echolanes, TailMixesInTheRestFormAlways) {
  for (const vox::EchoLanes lanes : kWidths) {
    vox::echo_lanes_allowed = lanes;
    Fixture f({40}, {0.5f}, 40);
    for (auto& v : f.tail) v = 7;
    f.out.assign(37, 11);
    f.run(0, 37, true);
    for (int32_t p = 0; p < 37; ++p) EXPECT_EQ(f.out[static_cast<size_t>(p)], 9) << p;
  }
  vox::echo_lanes_allowed = vox::EchoLanes::eight;
}

// Which sample each tap reads. With g = 1 a tap copies what it reads
// (keep = 0) and with g = 0 it changes nothing, so that the run's samples
// follow from the tail (500 + i) and the delays alone.
struct ReadCase {
  const char* what;
  std::vector<int32_t> del;  // running delays
  std::vector<float> g;
  int32_t tailsize;
  int32_t p0;
  std::function<int32_t(int32_t p, const std::vector<int16_t>& out)> want;
};

int32_t tailat(int32_t i) { return 500 + i; }

const ReadCase kReads[] = {
    // Before the delay the tail, then the sample d before: tail[p mod d].
    {"one tap of 1", {1}, {1.0f}, 64, 0, [](int32_t, auto&) { return tailat(0); }},
    {"one tap of 3", {3}, {1.0f}, 64, 0, [](int32_t p, auto&) { return tailat(p % 3); }},
    {"one tap of 4", {4}, {1.0f}, 64, 0, [](int32_t p, auto&) { return tailat(p % 4); }},
    {"one tap of 9", {9}, {1.0f}, 64, 0, [](int32_t p, auto&) { return tailat(p % 9); }},
    {"one tap of 19", {19}, {1.0f}, 64, 0, [](int32_t p, auto&) { return tailat(p % 19); }},
    // A run that starts later reads the samples before it as they are.
    {"a run from sample 5", {8}, {1.0f}, 64, 5,
     [](int32_t p, auto& out) { return p < 8 ? tailat(p) : out[static_cast<size_t>(p - 8)]; }},
    // The second tap copies the sample 11 before from sample 11 on; before
    // it both taps read the tail.
    {"a later tap takes over", {4, 11}, {1.0f, 1.0f}, 64, 0, [](int32_t p, auto&) { return tailat(p % 11); }},
    // A first tap that reaches further holds every later tap on the tail:
    // up to sample 8 the tail, then the sample 3 before.
    {"delays out of order", {8, 3}, {0.0f, 1.0f}, 64, 0,
     [](int32_t p, auto& out) { return p < 8 ? tailat(p) : out[static_cast<size_t>(p - 3)]; }},
    // Past the tail's end the tail reads 0.
    {"beyond the tail", {30}, {1.0f}, 10, 0,
     [](int32_t p, auto& out) { return p < 10 ? tailat(p) : p < 30 ? 0 : out[static_cast<size_t>(p - 30)]; }},
    // A delay of 0 reads the sample itself (a copy changes nothing); one
    // below 0 reads 0.
    {"delay 0", {0}, {1.0f}, 64, 0, [](int32_t p, auto&) { return 1000 + p; }},
    {"negative delay", {-5}, {1.0f}, 64, 0, [](int32_t, auto&) { return 0; }},
};

TEST(Echolanes, EachTapReadsItsSampleInEveryWidth) {
  for (const vox::EchoLanes lanes : kWidths) {
    vox::echo_lanes_allowed = lanes;
    for (const ReadCase& c : kReads) {
      Fixture f(c.del, c.g, c.tailsize);
      for (int32_t p = 0; p < 40; ++p) f.out.push_back(static_cast<int16_t>(1000 + p));
      f.run(c.p0, 37, false);
      for (int32_t p = 0; p < 40; ++p) {
        const int32_t want = p < c.p0 || p >= 37 ? 1000 + p : c.want(p, f.out);
        EXPECT_EQ(f.out[static_cast<size_t>(p)], want) << c.what << ", sample " << p << ", lanes "
                                                       << static_cast<int>(lanes);
      }
    }
  }
  vox::echo_lanes_allowed = vox::EchoLanes::eight;
}

}  // namespace
