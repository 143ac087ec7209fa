// SPDX-License-Identifier: MIT
// `vox render` gives the same samples as a host that calls the library
// itself: load, then one renderer call per phrase into a large buffer until
// the end of the score. Built once against scorevox and once (VOX_DRY)
// against dryvox.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "voxrun.h"

#ifdef VOX_DRY
#include "dryvox.h"
#else
#include "scorevox.h"
#endif

using namespace voxtest;

// Renders the score text through vox and through the library directly, with
// the demo's bank and background, and expects the same samples, as many as
// given.
void expect_render_matches(const std::string& scoretext, size_t samples) {
  TempDir d;
  // The demo's bank and background, and the score (in tenths of a hertz,
  // which dryvox reads as hertz: ten times higher, still a valid score).
  Result r = run(std::string(BUILD_DIR) + "/vox-demo-background " + d / "src.wav");
  ASSERT_EQ(r.status, 0) << r.out;
  r = run(vox() + " background import " + d / "src.wav" + " --rate 22050 -o " + d / "bg.wav");
  ASSERT_EQ(r.status, 0) << r.out;
  r = run(vox() + " bank build " + DEMO_DIR + "/bank.vxb -o " + d / "bank.bin");
  ASSERT_EQ(r.status, 0) << r.out;
  put(d / "score.vxs", scoretext);
  r = run(vox() + " score compile " + d / "score.vxs" + " -o " + d / "score.bin");
  ASSERT_EQ(r.status, 0) << r.out;

#ifdef VOX_DRY
  const std::string opts = " --dry --transpose 2/3 -e 1 -w 7";
#else
  const std::string opts = " --transpose 3/2 -e 3 -w 4 --echo 300:0.5,700:0.25,50:0.75";
#endif
  r = run(vox() + " render " + d / "score.bin" + " -b " + d / "bank.bin" + " -l 2 -g " + d / "bg.wav" +
          " -r 22050" + opts + " -o " + d / "vox.wav");
  ASSERT_EQ(r.status, 0) << r.out;
  const Wav w = readwav(d / "vox.wav");
  ASSERT_TRUE(w.ok);

  std::vector<char> captext(16384);
  std::vector<int32_t> cappos(256);
  std::vector<int16_t> srdata(1 << 17);
  std::vector<int16_t> buf(1 << 18);
  std::vector<int16_t> direct;
#ifdef VOX_DRY
  ASSERT_GT(rdtalbin16((d / "score.bin").c_str(), (d / "bank.bin").c_str(), (d / "bg.wav").c_str(), 0,
                       captext.data(), cappos.data(), srdata.data(), 2, 0),
            0);
  for (int call = 0;; ++call) {
    const int32_t n = wtalbin16(call == 0, call == 0, 0, buf.data(), static_cast<int32_t>(2 * buf.size()),
                                srdata.data(), 22050, 1, 7, 2, 3, 0);
#else
  const int16_t del[] = {300, 700, 50};
  const float gain[] = {0.5f, 0.25f, 0.75f};
  ASSERT_GT(rdbin16((d / "score.bin").c_str(), (d / "bank.bin").c_str(), (d / "bg.wav").c_str(), 0,
                    captext.data(), cappos.data(), srdata.data(), 2, 0),
            0);
  for (int call = 0;; ++call) {
    const int32_t n = wrtbin16(call == 0, 0, buf.data(), static_cast<int32_t>(2 * buf.size()), srdata.data(),
                               22050, 3, 4, 3, 2, 3, del, gain, 0);
#endif
    if (n == -1) break;
    ASSERT_GE(n, 0);
    ASSERT_LT(call, 100);
    direct.insert(direct.end(), buf.begin(), buf.begin() + n);
  }
  EXPECT_EQ(direct.size(), samples);
  EXPECT_TRUE(w.samples == direct) << "vox and the library differ";
}

std::string demoscore() {
  std::ifstream in(std::string(DEMO_DIR) + "/demo.vxs");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RenderMatchesTheLibrary, DemoMaterial) { expect_render_matches(demoscore(), 136710u); }

// Six times the demo's phrases: vox writes its samples a megabyte at a time,
// and these phrases reach past the first and the second megabyte.
TEST(RenderMatchesTheLibrary, PhrasesPastOneWrite) {
  std::string once = demoscore();
  once.erase(once.rfind("end"));
  std::string six;
  for (int k = 0; k < 6; ++k) six += once;
  expect_render_matches(six + "end\n", 6u * 136710u);
}
