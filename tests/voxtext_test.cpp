// SPDX-License-Identifier: MIT
// The text library as code outside the tool uses it (voxtext.h, linked
// without the tool or an engine): errors that carry their line, the
// playing options' values with their one set of ranges, and what a compiled
// score warns about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voxtext.h"

namespace {

std::string errorof(auto&& f) {
  try {
    f();
  } catch (const voxtext::Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(TextErrors, CarryTheLineAndTheProblemApart) {
  struct Case {
    const char* what;
    void (*parse)();
    int line;
    const char* problem;
  } cases[] = {
      {"score", [] { voxtext::compilescore("phrase\nend\nrest 1"); }, 3, "an event after the end of the score"},
      {"bank", [] { voxtext::compilebank("stages 2\nstages 3"); }, 2, "the stage count is given twice"},
      {"blocks", [] { voxtext::compileblocks("rest 1\n\nbeep"); }, 3,
       "unknown event 'beep' (expected rest, note, phrase, end, mark)"},
  };
  for (const Case& c : cases) {
    try {
      c.parse();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const voxtext::Error& e) {
      EXPECT_EQ(e.line, c.line) << c.what;
      EXPECT_EQ(e.problem, c.problem) << c.what;
      EXPECT_EQ(std::string(e.what()), std::string(c.what) + ":" + std::to_string(c.line) + ": " + c.problem);
    }
  }
  // An error in a binary file has no line.
  try {
    voxtext::showscore({150});
    ADD_FAILURE() << "no error";
  } catch (const voxtext::Error& e) {
    EXPECT_EQ(e.line, 0);
    EXPECT_EQ(std::string(e.what()), "score: offset 1: the file ends inside a rest (the loader would read past its end)");
  }
}

TEST(OptionValues, WholeNumbersInTheirRanges) {
  struct Case {
    const char* text;
    voxtool::Range range;
    int32_t value;  // or the error when `error` is set
    const char* error;
  } cases[] = {
      {"100", voxtext::kRateRange, 100, nullptr},
      {"192000", voxtext::kRateRange, 192000, nullptr},
      {"99", voxtext::kRateRange, 0, "'99' is not a whole number in 100..192000"},
      {"192001", voxtext::kRateRange, 0, "'192001' is not a whole number in 100..192000"},
      {"0", voxtext::kWeightRange, 0, nullptr},
      {"10000", voxtext::kWeightRange, 10000, nullptr},
      {"-1", voxtext::kWeightRange, 0, "'-1' is not a whole number in 0..10000"},
      {"4", voxtext::kEnvelopeRange, 4, nullptr},
      {"-2147483648", voxtext::kTraceRange, INT32_MIN, nullptr},
      {"2147483648", voxtext::kTraceRange, 0, "'2147483648' is not a whole number in -2147483648..2147483647"},
      {"22050.5", voxtext::kRateRange, 0, "'22050.5' is not a whole number in 100..192000"},
      {"", voxtext::kRateRange, 0, "'' is not a whole number in 100..192000"},
  };
  for (const Case& c : cases) {
    if (c.error == nullptr)
      EXPECT_EQ(voxtext::wholein(c.text, c.range), c.value) << c.text;
    else
      EXPECT_EQ(errorof([&] { voxtext::wholein(c.text, c.range); }), c.error) << c.text;
  }
}

TEST(OptionValues, Ratios) {
  const voxtext::Ratio r = voxtext::ratio("-3/2");
  EXPECT_EQ(r.num, -3);
  EXPECT_EQ(r.den, 2);
  EXPECT_EQ(voxtext::ratio("5").den, 1);
  EXPECT_EQ(voxtext::ratio("-32768/32767").num, -32768);
  EXPECT_EQ(errorof([] { voxtext::ratio("1/0"); }), "the denominator of '1/0' is 0");
  EXPECT_EQ(errorof([] { voxtext::ratio("abc"); }), "'abc' is not a ratio such as 3/2");
  EXPECT_EQ(errorof([] { voxtext::ratio("3/"); }), "'3/' is not a ratio such as 3/2");
  EXPECT_EQ(errorof([] { voxtext::ratio("32768/1"); }), "both terms of '32768/1' must lie in -32768..32767");
}

TEST(OptionValues, EchoTaps) {
  // 0.35 is stored as the float nearest to it, as the renderer reads it.
  const auto t = voxtext::tapslist(" 2205:0.35 , 4410:0.2", 10000);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].delay, 2205);
  EXPECT_EQ(t[0].gain, 0.35f);
  EXPECT_EQ(t[1].delay, 4410);
  EXPECT_TRUE(voxtext::tapslist("  ", 10000).empty());
  // The last tap lies at the first delay plus all but the last: 6000 + 6000.
  EXPECT_EQ(errorof([] { voxtext::taps({"6000:0.5", "5000:0.5"}, 10000); }),
            "the taps reach back 12000 samples, over the 10000-sample tail");
  EXPECT_NO_THROW(voxtext::taps({"5000:0.5", "9999:0.5"}, 10000));  // 5000 + 5000
  EXPECT_EQ(errorof([] { voxtext::taps({"10001:0.5"}, 10000); }), "delay 10001 is outside 0..10000");
  EXPECT_EQ(errorof([] { voxtext::taps({"-1:0.5"}, 10000); }), "delay -1 is outside 0..10000");
  EXPECT_EQ(errorof([] { voxtext::tapslist("10", 10000); }), "'10' is not a delay:gain pair such as 2205:0.4");
  EXPECT_EQ(errorof([] { voxtext::tapslist("10:", 10000); }), "'10:' is not a delay:gain pair such as 2205:0.4");
}

TEST(CompiledScore, WarnsAboutTheUnitItsPitchesLookLike) {
  // Three pitches of four below 400 tenths (40 Hz): hertz read as tenths.
  const auto hz = voxtext::compilescore("note 9 0 110@5 note 9 0 220@5 note 9 0 330@5 note 9 0 4400@5 phrase end",
                                        voxtool::PitchUnit::tenths, "low.vxs");
  ASSERT_EQ(hz.warnings.size(), 1u);
  EXPECT_EQ(hz.warnings[0].rfind("low.vxs: 3 of 4 pitches are below 400", 0), 0u) << hz.warnings[0];
  // The same pitches for a library that reads hertz: nothing to say.
  EXPECT_TRUE(voxtext::compilescore("note 9 0 440@5 phrase end", voxtool::PitchUnit::hz).warnings.empty());
  // Note names follow the unit: A4 is 4400 tenths, or 440 Hz.
  const auto a4 = voxtext::compilescore("note 9 0 A4@5 phrase end", voxtool::PitchUnit::hz);
  EXPECT_EQ(a4.bytes, (voxtext::Bytes{151, 0x03, 0x84, 0x01, 0xB8, 5, 149, 139}));
  EXPECT_TRUE(a4.warnings.empty());
}

TEST(Blocks, KeepTheirLines) {
  const auto b = voxtext::compileblocks("# two blocks\nrest 1\n\nrest 2 end\n");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].line, 2);
  EXPECT_EQ(b[0].words, (std::vector<int16_t>{150, 1, 149}));
  EXPECT_EQ(b[1].line, 4);
  EXPECT_EQ(b[1].words, (std::vector<int16_t>{150, 2, 139}));
}

TEST(Bank, ShowsWhatItBuilt) {
  const std::string text = "stages 2\nsets 5\n" + [] {
    std::string s;
    for (int set = 0; set < 5; ++set)
      s += "set " + std::to_string(set) + " size 2\n  samples 1 -1\n  samples 2 -2\n";
    return s;
  }();
  const auto bytes = voxtext::compilebank(text);
  EXPECT_EQ(voxtext::compilebank(voxtext::showbank(bytes, 2)), bytes);
}
