// SPDX-License-Identifier: MIT
// The vox tool driven as a user runs it: the demo, hand-worked renders,
// round trips, background import, and the message and exit status of each
// kind of bad input. WAV files are read back with libsndfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "voxrun.h"

using namespace voxtest;

namespace {

// Five sets (bank layout 2), six stages. Set 0 has one four-sample table
// 0 1000 2000 3000 in every stage, so that the stage crossfade leaves it as
// it is; the other sets hold a single 0.
std::string tinybank() {
  // The header asks for six stages and five sets. Set 0 then gets one line "samples 0 1000 2000
  // 3000" per stage, six lines in all, so every stage holds the same four-sample table.
  std::string t = "stages 6\nsets 5\nset 0 size 4\n";
  for (int s = 0; s < 6; ++s) t += "  samples 0 1000 2000 3000\n";
  // Sets 1 to 4 each have size 1 and a single 0 in each of the six stages. With set 0 that makes
  // the five sets the header promises, the count that layout 2 reads in the layout tests further
  // down.
  for (int set = 1; set < 5; ++set) {
    t += "set " + std::to_string(set) + " size 1\n";
    for (int s = 0; s < 6; ++s) t += "  samples 0\n";
  }
  return t;
}

// Each test, or each case in a loop, that builds a Fixture gets a fresh temporary directory
// holding a built bank and a background WAV. dir is declared before bank and bg, so it exists when
// their paths are formed from it.
struct Fixture {
  TempDir dir;
  std::string bank = dir / "bank.bin";
  std::string bg = dir / "bg.wav";
  // bgvalue fills the background, and rate is its sample rate. The 1000 passed to background() is
  // its count of data bytes, the least a render accepts: 999 is refused in BadInput.
  explicit Fixture(int16_t bgvalue = 0, int rate = 100) {
    put(dir / "bank.vxb", tinybank());
    // The constructor uses EXPECT rather than ASSERT because googletest's fatal assertions cannot
    // be used inside a constructor. A failed build is reported, and the test goes on with whatever
    // bank.bin exists.
    const Result r = run(vox() + " bank build " + dir / "bank.vxb" + " -o " + bank);
    EXPECT_EQ(r.status, 0) << r.out;
    // bg.wav is written after the bank, and any later put() on f.bg replaces it, as BadInput does
    // to get a short background.
    put(bg, background(1000, bgvalue, rate));
  }
  // vox render of a score text with the fixture's files (layout 2).
  Result render(const std::string& text, const std::string& options) {
    return run(vox() + " render " + score(text) + " -b " + bank + " -l 2 -g " + bg + " " + options);
  }
  // Every call writes the same score.vxs and score.bin. A second call on one Fixture therefore
  // replaces the first compiled score.
  std::string score(const std::string& text) {
    put(dir / "score.vxs", text);
    const Result r = run(vox() + " score compile " + dir / "score.vxs" + " -o " + dir / "score.bin");
    EXPECT_EQ(r.status, 0) << r.out;
    return dir / "score.bin";
  }
};

// Checks that the file is canonical: 16-bit PCM WAV, mono, the given rate, exactly the wanted
// samples, and 44 header bytes plus 2 bytes per sample. A file with extra chunks fails the size
// check even when its samples match.
void expectwav(const std::string& path, int rate, const std::vector<int16_t>& want) {
  const Wav w = readwav(path);
  ASSERT_TRUE(w.ok) << path;
  EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(w.info.channels, 1);
  EXPECT_EQ(w.info.samplerate, rate);
  EXPECT_EQ(w.samples, want);
  // The canonical form: a 44-byte header and the samples, nothing else.
  EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * want.size());
}

}  // namespace

// The demo script is run with the build directory and an output directory as arguments. It must
// exit 0 and print the summary line below.
TEST(Demo, RendersTheExpectedLengthWithCaptions) {
  TempDir out;
  const Result r = run(std::string(DEMO_SCRIPT) + " " + BUILD_DIR + " " + out.path.string());
  ASSERT_EQ(r.status, 0) << r.out;
  // 3 phrases of 180 + 240 + 200 = 620 centiseconds give 6.200 s.
  EXPECT_NE(r.out.find("phrases 3, duration 6.200 s (136710 samples at 22050 Hz), captions 3"), std::string::npos)
      << r.out;
  // The demo score lasts 620 centiseconds, each an even count, so 620 x 220.5
  // = 136710 samples at 22050 per second.
  const Wav w = readwav(out / "demo.wav");
  ASSERT_TRUE(w.ok);
  // The length of the WAV must agree with the sample count in the summary line.
  EXPECT_EQ(w.info.frames, 136710);
  EXPECT_EQ(w.info.samplerate, 22050);
  EXPECT_EQ(w.info.channels, 1);
  EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // 44 + 2 x 136710 = 273464 bytes: the header and the samples, with no other chunk.
  EXPECT_EQ(std::filesystem::file_size(out / "demo.wav"), 44u + 2 * 136710);
  // The peak only has to pass 1000; no exact sample values are checked for the demo.
  EXPECT_GT(*std::max_element(w.samples.begin(), w.samples.end()), 1000);  // not silence
  // Phrases of 180, 240 and 200 centiseconds; a caption opens each.
  const auto vtt = get(out / "demo.vtt");
  // Cue times add up phrase by phrase: 1.800 is 180 cs, 4.200 is 180 + 240 and 6.200 is the 620-cs
  // total. Cues are numbered from 1, and a blank line follows each.
  EXPECT_EQ(std::string(vtt.begin(), vtt.end()),
            "WEBVTT\n\n"
            "1\n00:00:00.000 --> 00:00:01.800\nvox: a wavetable voice over a soft background\n\n"
            "2\n00:00:01.800 --> 00:00:04.200\nthe stages morph from one table to the next\n\n"
            "3\n00:00:04.200 --> 00:00:06.200\nand the echo carries into the next phrase\n\n");
}

// At 100 samples per second with a background weight of 0, a note at level
// 9 on set 0 steps through the table 0 1000 2000 3000: scorevox's pitch 125
// (12.5 Hz) gives a phase step of 4 x 125 / 100 / 10 = 0.5 and the samples
// 500, 1000, ..., 3000, then 3000 halfway to 0 = 1500, then 0. dryvox's pitch
// 25 (Hz) steps by 1: 1000 2000 3000 0. Transposition 2/1 doubles 125.
TEST(Render, HandWorkedSamples) {
  // Each case gives a score text, extra render options and the exact samples expected at 100 Hz.
  struct Case {
    const char* score;
    const char* options;
    std::vector<int16_t> want;
  } cases[] = {
      {"note 9 0 125@8 phrase end", "", {500, 1000, 1500, 2000, 2500, 3000, 1500, 0}},
      {"note 9 0 125@4 phrase end", "--transpose 2/1", {1000, 2000, 3000, 0}},
      {"note 9 0 25@8 phrase end", "--dry", {1000, 2000, 3000, 0, 1000, 2000, 3000, 0}},
      // Level 3: ampfac 1/3, 10 x 3000 x 0.33333334 / 10 = 1000.0000 -> 1000.
      {"note 3 0 25@3 phrase end", "--dry", {333, 666, 1000}},
      // Two phrases and a rest of background 0: the phrases follow each other.
      {"note 9 0 25@2 phrase rest 2 phrase note 9 0 25@1 phrase end", "--dry", {1000, 2000, 0, 0, 1000}},
  };
  // Each case gets a new Fixture, so one case's score or output cannot leak into the next.
  for (const Case& c : cases) {
    Fixture f;
    const std::string score = f.score(c.score);
    // -w 0 sets the background weight to 0, so only the tone is heard. One centisecond at 100 Hz
    // is one sample, so note@8 gives eight samples.
    const Result r = run(vox() + " render " + score + " -b " + f.bank + " -l 2 -g " + f.bg + " -r 100 -w 0 " +
                      c.options + " -o " + f.dir / "out.wav");
    ASSERT_EQ(r.status, 0) << c.score << "\n" << r.out;
    // With -r 100 the header must also say 100 Hz.
    expectwav(f.dir / "out.wav", 100, c.want);
  }
}

// blockvox, background -3 everywhere, weight 10: a rest sample is -3 x 10 /
// 20 = -1 (truncated); a note sample (10 x tone - 30) / 20, so 1000 gives
// 498.5 -> 498 and 0 gives -1.5 -> -1.
TEST(RenderBlocks, HandWorkedSamples) {
  // The background is -3 everywhere at the default 100 Hz, so blockvox's mix with it can be worked
  // by hand.
  Fixture f(-3);
  // The first line is a comment and the blank line separates the blocks, giving "rest 3 phrase"
  // and "note 9 0 25@4". The second block has no phrase keyword, yet the summary still counts it.
  put(f.dir / "blocks.txt", "# two blocks\nrest 3 phrase\n\nnote 9 0 25@4\n");
  const Result r = run(vox() + " render-blocks " + f.dir / "blocks.txt" + " -b " + f.bank + " -l 2 -g " + f.bg +
                    " -r 100 -w 10 -o " + f.dir / "out.wav");
  // The command takes -w 10, so the divisor is 10 + 10 = 20.
  ASSERT_EQ(r.status, 0) << r.out;
  // A rest block and a note block are two phrases.
  EXPECT_NE(r.out.find("phrases 2"), std::string::npos) << r.out;
  // Three rest samples come first: -30 / 20 = -1.5, truncated to -1. The tones 1000, 2000, 3000
  // and 0 then give 9970 / 20 = 498.5 -> 498, 998, 1498 and -30 / 20 -> -1.
  expectwav(f.dir / "out.wav", 100, {-1, -1, -1, 498, 998, 1498, -1});
}

// score show must print a text that compiles back to the very same bytes, and bank show must do
// the same for banks.
TEST(RoundTrip, ScoreAndBankGiveTheSameBytes) {
  TempDir d;
  // The text uses unit hz, a caption, named pitches and several notes over two phrases, so show
  // has more than plain numbers to print.
  put(d / "s.vxs", "unit hz\ncaption \"one\"\nrest 3 note 9 2 A4@10 >5 440@7 phrase\nnote 1 0 C#5@1 phrase\nend\n");
  ASSERT_EQ(run(vox() + " score compile " + d / "s.vxs" + " -o " + d / "s1.bin").status, 0);
  ASSERT_EQ(run(vox() + " score show " + d / "s1.bin" + " -o " + d / "s.txt").status, 0);
  ASSERT_EQ(run(vox() + " score compile " + d / "s.txt" + " -o " + d / "s2.bin").status, 0);
  EXPECT_EQ(get(d / "s1.bin"), get(d / "s2.bin"));

  put(d / "b.vxb", tinybank());
  ASSERT_EQ(run(vox() + " bank build " + d / "b.vxb" + " -o " + d / "b1.bin").status, 0);
  // Without -o, bank show prints the text. --layout 2 is needed because the tiny bank holds five
  // sets.
  const Result shown = run(vox() + " bank show " + d / "b1.bin" + " --layout 2");
  ASSERT_EQ(shown.status, 0) << shown.out;
  // The printed bank text becomes the input of the second build.
  put(d / "b.txt", shown.out);
  ASSERT_EQ(run(vox() + " bank build " + d / "b.txt" + " -o " + d / "b2.bin").status, 0);
  EXPECT_EQ(get(d / "b1.bin"), get(d / "b2.bin"));
}

// An import must turn any readable audio into the canonical background form.
TEST(BackgroundImport, MixesDownDropsChunksAndResamples) {
  TempDir d;
  // A stereo file with a metadata chunk: left 100, right 300.
  {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((d / "in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // Setting a title makes libsndfile add a metadata chunk, which the import has to drop.
    sf_set_string(f, SF_STR_TITLE, "a title that makes a LIST chunk");
    std::vector<int16_t> frames;
    // The frames are interleaved, left then right, 1600 pairs of 100 and 300.
    for (int i = 0; i < 1600; ++i) frames.insert(frames.end(), {100, 300});
    sf_writef_short(f, frames.data(), 1600);
    sf_close(f);
  }
  // The file is larger than a bare header plus 4 bytes per stereo frame, which proves the extra
  // chunk is there.
  ASSERT_GT(std::filesystem::file_size(d / "in.wav"), 44u + 4 * 1600);
  Result r = run(vox() + " background import " + d / "in.wav" + " -o " + d / "bg.wav");
  ASSERT_EQ(r.status, 0) << r.out;
  // The mixdown averages the channels: (100 + 300) / 2 = 200 in all 1600 mono samples. The rate
  // stays 8000, and expectwav's size check shows the chunk is gone.
  expectwav(d / "bg.wav", 8000, std::vector<int16_t>(1600, 200));

  // --rate 4000 halves the rate.
  r = run(vox() + " background import " + d / "in.wav" + " --rate 4000 -o " + d / "half.wav");
  ASSERT_EQ(r.status, 0) << r.out;
  const Wav h = readwav(d / "half.wav");
  ASSERT_TRUE(h.ok);
  EXPECT_EQ(h.info.samplerate, 4000);
  // About 800 frames are expected. The tolerance of 2 leaves the resampler room at the ends, so
  // only the length is roughly pinned.
  EXPECT_NEAR(static_cast<double>(h.info.frames), 800.0, 2.0);
  // Sample 400 lies in the middle, far from the edges where a resampler may ring.
  EXPECT_NEAR(h.samples[400], 200, 2);  // a constant stays constant away from the edges
}

// The empty command gives "vox  --help", the top-level help. Every subcommand, nested ones
// included, must also print a Usage line and exit 0.
TEST(Help, EveryCommandHasIt) {
  for (const char* cmd : {"", "render", "render-blocks", "score", "score compile", "score show", "bank",
                          "bank build", "bank show", "background", "background import"}) {
    const Result r = run(vox() + " " + cmd + " --help");
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << cmd;
  }
}

// Each bad input: its message (the file, what is wrong, the engine's code),
// a non-zero exit status, and no output file, not even a temporary one.
TEST(BadInput, MessagesAndExitStatus) {
  // Builds a raw bank file with the given stage count. Each value is two bytes, the second 0. Sets
  // 0 to 2 have size 1 and one zero sample per stage. The file then ends with the size of set 3,
  // which is what the table-size messages name.
  auto bank = [](int stages, int size3) {
    std::vector<unsigned char> b = {static_cast<unsigned char>(stages), 0};
    for (int s = 0; s < 3; ++s) {
      b.insert(b.end(), {1, 0});
      for (int j = 0; j < stages; ++j) b.insert(b.end(), {0, 0});
    }
    b.insert(b.end(), {static_cast<unsigned char>(size3), 0});
    return b;
  };
  // Besides the placeholders named at command, {t} stands for the blocks text, {v} the score text,
  // {x} the bank text and {d} the directory.
  struct Case {
    const char* name;
    std::vector<unsigned char> score;  // written to score.bin
    std::vector<unsigned char> bankfile;  // written to bad.bin when not empty
    int bgbytes;                       // background data bytes
    std::string command;               // {s} score, {b} bank, {g} background
    int status;
    std::string message;
  } cases[] = {
      {"table too long", {149, 139}, bank(2, 81), 1000, "render {s} -b {b} -g {g}", 1,
       "bad.bin: table size 81 in set 3 is over 80 samples (code -50)"},
      {"too few stages", {149, 139}, bank(1, 1), 1000, "render {s} -b {b} -g {g}", 1,
       "bad.bin: stage count 1 is below 2 (code -40)"},
      {"too many stages", {149, 139}, bank(12, 1), 1000, "render --dry {s} -b {b} -g {g}", 1,
       "bad.bin: stage count 12 is over 6 (the engine holds 6 stages per set) (code -45)"},
      {"blockvox stages", {}, bank(1, 1), 1000, "render-blocks {t} -b {b} -g {g}", 1,
       "bad.bin: stage count 1 is below 2 (code -50)"},
      {"blockvox box", {}, bank(1, 1), 1000, "render-blocks {t} -b {b} -g {g}", 1, "engine: numtb 1"},
      {"short background", {149, 139}, {}, 999, "render {s} -b {b} -g {g}", 1,
       "bg.wav: 999 data bytes after the 44-byte header, fewer than 1000 (code -35)"},
      {"blockvox short background", {}, {}, 999, "render-blocks {t} -b {b} -g {g}", 1,
       "bg.wav: 999 data bytes after the 44-byte header, fewer than 1000 (code -40)"},
      {"invalid byte", {150, 1, 147}, {}, 1000, "render {s} -b {b} -g {g}", 1,
       "score.bin: offset 2: invalid event byte 147 (events are 139, 148, 149, 150 and 151 to 170) (code -300)"},
      {"invalid byte above 170", {171, 139}, {}, 1000, "render {s} -b {b} -g {g}", 1,
       "score.bin: offset 0: invalid event byte 171 (events are 139, 148, 149, 150 and 151 to 170) (code 2100)"},
      {"dryvox invalid byte", {171, 139}, {}, 1000, "render --dry {s} -b {b} -g {g}", 1,
       "invalid event byte 171 (events are 139, 148, 149, 150 and 151 to 170) (code -60)"},
      {"no end of score", {149}, {}, 1000, "render {s} -b {b} -g {g}", 1,
       "score.bin: offset 1: the file ends without the end-of-score byte 139 (code -15100)"},
      {"set 11", {150, 1, 149, 151, 0x03, 0x8F, 0, 100, 1, 149, 139}, {}, 1000, "render {s} -b {b} -g {g}", 1,
       "score.bin: phrase 2, note 1: set 11 is above 10, the highest set (code -110)"},
      {"set beyond the layout", {150, 1, 149, 150, 1, 151, 0x03, 0x8B, 0, 100, 1, 149, 139}, {}, 1000,
       "render {s} -b {b} -g {g}", 1, "score.bin: phrase 2, note 1: set 7 is not in the bank: layout 2 reads sets 0 to 4"},
      {"dry echo", {149, 139}, {}, 1000, "render --dry {s} -b {b} -g {g} --echo 10:0.5", 2,
       "--echo: dryvox has no echo"},
      {"echo pair", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --echo 10", 2,
       "--echo: '10' is not a delay:gain pair"},
      {"echo too long", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --echo 6000:0.5,5000:0.5", 2,
       "--echo: the taps reach back 12000 samples, over the 10000-sample tail"},
      {"transpose", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --transpose 3/0", 2,
       "--transpose: the denominator of '3/0' is 0"},
      {"rate", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} -r 50", 2, "--rate"},
      {"missing file", {149, 139}, {}, 1000, "render {d}/nothing.bin -b {b} -g {g}", 1,
       "vox: {d}/nothing.bin: cannot open (No such file or directory)"},
      {"no bank option", {149, 139}, {}, 1000, "render {s} -g {g}", 2, "--bank is required"},
      {"no directory", {149, 139}, {}, 1000, "render {s} -b {b} -l 2 -g {g} -o {d}/no/such/out.wav", 1,
       "out.wav: cannot create"},
      {"not audio", {149, 139}, {}, 1000, "background import {s} -o {d}/out.wav", 1, "score.bin: cannot read as audio"},
      {"bank show", {}, bank(2, 81), 1000, "bank show {b}", 1, "bad.bin: table size 81 in set 3 is over 80 samples"},
      {"score show", {150, 1, 147}, {}, 1000, "score show {s}", 1, "score.bin: offset 2: invalid event byte 147"},
      // Bad option values: status 2.
      {"transpose 1/0", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} -t 1/0", 2,
       "vox: --transpose: the denominator of '1/0' is 0"},
      {"transpose abc", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} -t abc", 2,
       "vox: --transpose: 'abc' is not a ratio such as 3/2"},
      {"echo delay only", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --echo 2205", 2,
       "vox: --echo: '2205' is not a delay:gain pair such as 2205:0.4"},
      {"echo past the tail", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --echo 10001:0.3", 2,
       "vox: --echo: delay 10001 is outside 0..10000"},
      {"echo gain past a float", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --echo 100:1e300", 2,
       "vox: --echo: gain 1e300 is beyond a 32-bit float"},
      {"blockvox trace 5", {}, {}, 1000, "render-blocks {t} -b {b} -g {g} --trace 5", 2,
       "vox: --trace 5: blockvox ends every block at its first event with it"},
      {"caption format alone", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --caption-format srt", 2,
       "vox: --caption-format: no captions are written; name their file with -c"},
      {"option typo", {149, 139}, {}, 1000, "render {s} -b {b} -g {g} --rat 44100", 2,
       "vox: unknown option '--rat'; did you mean '--rate'? (vox render --help lists the options)"},
      {"import rate", {}, {}, 1000, "background import {g} -r 384000 -o {d}/out.wav", 2, "--rate"},
      // Inputs that cannot be read: status 1, named as the user named them.
      {"no bank", {149, 139}, {}, 1000, "render {s} -b {d}/nothing.bin -g {g}", 1,
       "vox: {d}/nothing.bin: cannot open (No such file or directory)"},
      {"no background", {149, 139}, {}, 1000, "render {s} -b {b} -g {d}/nothing.wav", 1,
       "vox: {d}/nothing.wav: cannot open (No such file or directory)"},
      {"no blocks", {}, {}, 1000, "render-blocks {d}/nothing.txt -b {b} -g {g}", 1,
       "vox: {d}/nothing.txt: cannot open (No such file or directory)"},
      {"no score text", {}, {}, 1000, "score compile {d}/nothing.vxs -o {d}/out.bin", 1,
       "vox: {d}/nothing.vxs: cannot open (No such file or directory)"},
      {"no score file", {}, {}, 1000, "score show {d}/nothing.bin", 1,
       "vox: {d}/nothing.bin: cannot open (No such file or directory)"},
      {"no bank text", {}, {}, 1000, "bank build {d}/nothing.vxb -o {d}/out.bin", 1,
       "vox: {d}/nothing.vxb: cannot open (No such file or directory)"},
      {"no bank file", {}, {}, 1000, "bank show {d}/nothing.bin", 1,
       "vox: {d}/nothing.bin: cannot open (No such file or directory)"},
      {"no audio", {}, {}, 1000, "background import {d}/nothing.flac -o {d}/out.wav", 1,
       "vox: {d}/nothing.flac: cannot open (No such file or directory)"},
      {"a directory", {}, {}, 1000, "score compile {d} -o {d}/out.bin", 1, "vox: {d}: is a directory; name a file"},
      // An output that would replace an input, by any name: status 1, and
      // every file as it was.
      {"compile over its text", {}, {}, 1000, "score compile {v} -o {v}", 1,
       "vox: {v}: -o would replace the score text {v}; give the output a name of its own"},
      {"show over its file", {149, 139}, {}, 1000, "score show {s} -o {s}", 1, "-o would replace the score file"},
      {"build over its text", {}, {}, 1000, "bank build {x} -o {x}", 1, "-o would replace the bank text"},
      {"bank show over its file", {}, {}, 1000, "bank show {b} -l 2 -o {b}", 1, "-o would replace the bank file"},
      {"render over the background", {149, 139}, {}, 1000, "render {s} -b {b} -l 2 -g {g} -o {g}", 1,
       "-o would replace the background (-g)"},
      {"render over the bank", {149, 139}, {}, 1000, "render {s} -b {b} -l 2 -g {g} -o {b}", 1,
       "-o would replace the bank (-b)"},
      {"render through a link", {149, 139}, {}, 1000, "render {s} -b {b} -l 2 -g {g} -o {d}/link.bin", 1,
       "-o would replace the score"},
      {"captions over the score", {149, 139}, {}, 1000, "render {s} -b {b} -l 2 -g {g} -o {d}/out.wav -c {s}", 1,
       "-c would replace the score"},
      {"blocks over their text", {}, {}, 1000, "render-blocks {t} -b {b} -l 2 -g {g} -o {t}", 1,
       "-o would replace the blocks"},
      {"import over its audio", {}, {}, 1000, "background import {g} -o {g}", 1, "-o would replace the audio file"},
  };
  // Each case gets its own Fixture, so a stray file from one case cannot pass or fail another.
  for (const Case& c : cases) {
    Fixture f;
    // The score bytes are written even when empty. In the blocks cases score.bin is then an empty
    // file that the command never names.
    put(f.dir / "score.bin", c.score);
    std::string bankpath = f.bank;
    // Only a case with its own bank bytes swaps {b} to bad.bin. The others use the fixture's valid
    // bank.
    if (!c.bankfile.empty()) {
      bankpath = f.dir / "bad.bin";
      put(bankpath, c.bankfile);
    }
    // This rewrites the background with the case's byte count at 22050 Hz, so 999 bytes triggers
    // the short-background error.
    put(f.bg, background(c.bgbytes, 0, 22050));
    // The text inputs named by {t}, {v} and {x} are written fresh in every case.
    put(f.dir / "blocks.txt", "rest 1 phrase\n");
    put(f.dir / "score.vxs", "rest 1 phrase end\n");
    put(f.dir / "bank.vxb", tinybank());
    // The link's target is relative, so link.bin resolves to score.bin in the same directory.
    // "render through a link" uses it to show that an output reaching an input through a link is
    // refused too.
    std::filesystem::create_symlink("score.bin", f.dir / "link.bin");
    std::string cmd = c.command;
    std::string message = c.message;
    // Replaces every occurrence of key in cmd, searching again from the start after each
    // replacement.
    auto subst = [&](const std::string& key, const std::string& value) {
      for (size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), value);
    };
    // {d} is replaced last. The other values are whole paths that already contain the directory
    // and hold no placeholder.
    subst("{s}", f.dir / "score.bin");
    subst("{b}", bankpath);
    subst("{g}", f.bg);
    subst("{t}", f.dir / "blocks.txt");
    subst("{v}", f.dir / "score.vxs");
    subst("{x}", f.dir / "bank.vxb");
    subst("{d}", f.dir.path.string());
    // A command with no -o of its own that is not a show command gets -l 2 and an output inside
    // the directory. A wrongly created file then shows up in the file count below.
    if (cmd.find(" -o ") == std::string::npos && cmd.find("show") == std::string::npos)
      cmd += " -l 2 -o " + f.dir / "out.wav";
    // subst works only on cmd. The message is swapped in so that its {v} and {d} are filled in
    // with the same values, then swapped back.
    std::swap(cmd, message);
    subst("{v}", f.dir / "score.vxs");
    subst("{d}", f.dir.path.string());
    std::swap(cmd, message);
    // Snapshots the bytes of every file before the run. A refused command must leave each one as
    // it was, including one that -o names.
    std::map<std::string, std::vector<unsigned char>> before;
    for (const std::string& name : f.dir.files()) before[name] = get(f.dir / name);
    // The status and message are checked below against the case.
    const Result r = run(vox() + " " + cmd);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << c.name << "\n" << r.out;
    // An equal count of files means no output and no temporary file was left behind.
    EXPECT_EQ(f.dir.files().size(), before.size()) << c.name << ": a file was left behind";
    // Every file that existed before must still hold the same bytes.
    for (const auto& [name, bytes] : before) EXPECT_EQ(get(f.dir / name), bytes) << c.name << ": " << name << " changed";
  }
}

// A compile or build that fails on a text error must report the file and line and must write no
// output file.
TEST(BadInput, TextErrorsLeaveNoOutput) {
  TempDir d;
  put(d / "s.vxs", "rest 20\nnote 9 1 4400@300\nphrase end\n");
  Result r = run(vox() + " score compile " + d / "s.vxs" + " -o " + d / "s.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("s.vxs:2: steady duration 300 is outside 0..255"), std::string::npos) << r.out;
  put(d / "b.vxb", "stages 2\nset 0 size 2\n  samples 1\n");
  r = run(vox() + " bank build " + d / "b.vxb" + " -o " + d / "b.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("b.vxb:3: a stage of set 0 has 1 samples, its size is 2"), std::string::npos) << r.out;
  // Only s.vxs and b.vxb exist, so neither s.bin nor b.bin was written.
  EXPECT_EQ(d.files().size(), 2u);  // the two texts only

  // A failed write keeps the earlier output as it was.
  put(d / "keep.bin", std::string("old"));
  r = run(vox() + " score compile " + d / "s.vxs" + " -o " + d / "keep.bin");
  EXPECT_EQ(r.status, 1);
  const auto kept = get(d / "keep.bin");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
}

// --trace 5 makes the engine print its internal values, and these lines check three of them.
TEST(Render, TraceTextsArePrinted) {
  Fixture f;
  const std::string score = f.score("rest 1 phrase end");
  const Result r = run(vox() + " render " + score + " -b " + f.bank + " -l 2 -g " + f.bg +
                    " -r 100 --trace 5 --echo 100:0.5,200:0.5 -o " + f.dir / "out.wav");
  // The render has to succeed for the trace lines to be complete.
  ASSERT_EQ(r.status, 0) << r.out;
  // Tracing the stream entries tdata[5] to tdata[9] of "150 1 149 139": the
  // loader stored only four, the rest of tdata is still 0.
  EXPECT_NE(r.out.find("engine: srlen 1000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("engine: Tdat 0, 0, 0, 0 0 "), std::string::npos) << r.out;
  // The two --echo taps show up as numecho 2 and a first delay of 100.
  EXPECT_NE(r.out.find("engine: numecho 2,echodel[0] 100,totdel 300"), std::string::npos) << r.out;
}

// At 1000 Hz a centisecond is 10 samples. rest 3 thus lasts 30 samples and the two phrases 60, or
// 0.060 s.
TEST(Render, SrtCaptionsAndPhrasesThatFillTheBuffer) {
  Fixture f(0, 1000);
  // Two phrases of equal length: the buffer holds the longest phrase and one
  // sample more, so no phrase fills it and none is split.
  // A caption byte 0 does not end the caption text (only its tilde does); it
  // is no text a player shows, so it becomes U+FFFD.
  const std::string score = f.score("caption \"a\\x00z\" rest 3 phrase caption \"b\" caption \"c\" rest 3 phrase end");
  // -c names a .srt file, and the SRT format is checked below.
  const Result r = run(vox() + " render " + score + " -b " + f.bank + " -l 2 -g " + f.bg + " -r 1000 -c " +
                    f.dir / "caps.srt" + " -o " + f.dir / "out.wav");
  // The render has to succeed before the caption file can be read.
  ASSERT_EQ(r.status, 0) << r.out;
  // Two phrases are counted, and the summary counts captions 2 even though three caption events
  // are given.
  EXPECT_NE(r.out.find("phrases 2, duration 0.060 s (60 samples at 1000 Hz), captions 2"), std::string::npos) << r.out;
  const auto srt = get(f.dir / "caps.srt");
  using namespace std::string_literals;
  // SRT lines end in CRLF and the milliseconds follow a comma. EF BF BD is the UTF-8 encoding of
  // U+FFFD. The second cue holds "b" and "c" on two lines, because both captions precede the
  // second phrase.
  EXPECT_EQ(std::string(srt.begin(), srt.end()),
            "1\r\n00:00:00,000 --> 00:00:00,030\r\na\xEF\xBF\xBDz\r\n\r\n2\r\n00:00:00,030 --> 00:00:00,060\r\nb\r\nc\r\n\r\n"s);
}

namespace {

// An audio file written by libsndfile in the given format.
void audiofile(const std::string& path, int format, int channels, int rate, int frames = 2000) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // sf_strerror(nullptr) reports why the last sf_open failed. A fatal assertion here returns only
  // from audiofile, not from the calling test.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<short> s(static_cast<size_t>(frames * channels), 1000);
  sf_writef_short(f, s.data(), frames);
  sf_close(f);
}

}  // namespace

// Backgrounds the loaders would read wrongly are refused with what they are
// and the command that converts them; --force plays them with a warning.
TEST(Inputs, BackgroundsThatAreNotCanonical) {
  // Each case names the audio format and the text the refusal must contain.
  struct Case {
    const char* name;
    int format, channels, rate;
    const char* what;
  } cases[] = {
      {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 100, "32 bit float"},
      {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 100, "24 bit"},
      {"stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 100, "stereo"},
      {"extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1, 100, "WAVEX"},
      {"rate", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 200, "is at 200 Hz, and the render runs at 100 Hz (--rate)"},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 100, "AIFF"},
  };
  // Each case gets a fresh Fixture, so the out.wav check sees only that case's run.
  for (const Case& c : cases) {
    Fixture f;
    // The refusal must suggest an output named after the input with the render rate appended:
    // in-100.wav.
    const std::string bg = f.dir / "in.wav";
    audiofile(bg, c.format, c.channels, c.rate);
    const std::string score = f.score("rest 1 phrase end");
    const std::string cmd = vox() + " render " + score + " -b " + f.bank + " -l 2 -g " + bg + " -r 100 -o " +
                            f.dir / "out.wav";
    // Without --force the render exits 1, prints the conversion command and writes no output.
    Result r = run(cmd);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.what), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("convert it with: vox background import " + bg + " --rate 100 -o " + f.dir / "in-100.wav"),
              std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(f.dir / "out.wav")) << c.name;
    // With --force the same command succeeds, and a warning naming the file is printed.
    r = run(cmd + " --force");
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("vox: warning: " + bg), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("(played anyway: --force)"), std::string::npos) << c.name << "\n" << r.out;
  }
  // A canonical file but for a metadata chunk after the samples.
  Fixture f;
  std::vector<unsigned char> b = background(1000, 0, 100);
  // Twelve bytes are appended: the chunk id LIST, its size 4 as four little-endian bytes, and the
  // 4-byte payload INFO.
  for (const char* extra : {"LIST", "\x04\0\0\0", "INFO"}) b.insert(b.end(), extra, extra + 4);
  // Byte 4 is the low byte of the RIFF size. Adding 12 keeps the header's size consistent with the
  // longer file.
  b[4] = static_cast<unsigned char>(b[4] + 12);  // the RIFF size
  put(f.bg, b);
  // Even with the size consistent, the file is refused with status 1, and --force is not given.
  const Result r = f.render("rest 1 phrase end", "-r 100 -o " + f.dir / "out.wav");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("has chunks beyond the canonical 44-byte header"), std::string::npos) << r.out;
}

// Text where a binary file belongs, and a bank that fits another layout.
TEST(Inputs, TextAndLayoutsAreNamed) {
  // Each input is put where the other kind belongs, and the message must say what the file is and
  // which command turns it into what the command needs.
  Fixture f;
  put(f.dir / "song.vxs", "unit tenths\nrest 1 phrase end\n");
  put(f.dir / "bank.vxb", tinybank());
  put(f.dir / "blocks.txt", "rest 1 phrase\n");
  // These four bytes are a rest of 1, an end of phrase and the end of score: a valid score file.
  put(f.dir / "score.bin", std::vector<unsigned char>{150, 1, 149, 139});
  struct Case {
    std::string command;
    std::string message;
  } cases[] = {
      {"render " + f.dir / "song.vxs" + " -b " + f.bank + " -l 2", f.dir / "song.vxs" +
           ": is score text, not a score file; compile it first with: vox score compile " + f.dir / "song.vxs"},
      {"render " + f.dir / "score.bin" + " -b " + f.dir / "bank.vxb" + " -l 2",
       "bank.vxb: is bank text, not a bank file; build it first with: vox bank build"},
      {"render " + f.dir / "score.bin" + " -b " + f.dir / "song.vxs" + " -l 2", "song.vxs: is score text, not a bank file"},
      {"render-blocks " + f.dir / "score.bin" + " -b " + f.bank + " -l 2",
       "score.bin: is not a text of blocks: it holds binary bytes (a score file plays with vox render"},
      // The tiny bank holds 5 sets: layouts other than 2 read 11.
      {"render " + f.dir / "score.bin" + " -b " + f.bank + " -l 0",
       "bank.bin: holds 5 sets, and layout 0 reads 11; give --layout 2"},
      {"render-blocks " + f.dir / "blocks.txt" + " -b " + f.bank + " -l 4",
       "bank.bin: holds 5 sets, and layout 4 reads 11; give --layout 2"},
  };
  // Every case gets the same background, rate and output, so only the mistaken input can make it
  // fail.
  for (const Case& c : cases) {
    const Result r = run(vox() + " " + c.command + " -g " + f.bg + " -r 100 -o " + f.dir / "out.wav");
    EXPECT_EQ(r.status, 1) << c.command << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.command << "\n" << r.out;
    // A refused input must not leave a partial out.wav.
    EXPECT_FALSE(std::filesystem::exists(f.dir / "out.wav")) << c.command;
  }
  // The show commands refuse text too.
  Result r = run(vox() + " score show " + f.dir / "song.vxs");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("song.vxs: is score text, not a score file"), std::string::npos) << r.out;
  r = run(vox() + " bank show " + f.dir / "bank.vxb");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("bank.vxb: is bank text, not a bank file"), std::string::npos) << r.out;
  // And the other way round: binary files where text belongs.
  r = run(vox() + " score compile " + f.dir / "score.bin -o " + f.dir / "again.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("score.bin: is not score text: it holds binary bytes"), std::string::npos) << r.out;
  // The built bank binary is given where bank text belongs.
  r = run(vox() + " bank build " + f.bank + " -o " + f.dir / "again.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("bank.bin: is not bank text: it holds binary bytes"), std::string::npos) << r.out;
}

// Warnings found before and after playing, summarised at the end; --strict
// makes them exit status 3, and the output is written all the same.
TEST(Checks, WarningsAndStrict) {
  // Each case gives either score text or raw bytes, the options, the render rate and the warning
  // expected.
  struct Case {
    const char* score;  // score text, or empty for the bytes below
    std::vector<unsigned char> bytes;
    const char* options;
    int rate;
    const char* warning;
  } cases[] = {
      // 60 Hz at 100 samples per second: above half the rate (50 Hz).
      {"note 9 0 600@2 note 9 0 700@2 phrase end", {}, "", 100,
       "score.bin: phrase 1, note 1: pitch 600 plays at 60.0 Hz, at or above half the sample rate (50.0 Hz)"},
      // Transposition counts: 40 Hz x 3/2 = 60 Hz.
      {"note 9 0 400@2 phrase end", {}, "--transpose 3/2", 100, "pitch 400 plays at 60.0 Hz"},
      // Pitches below 400 for scorevox look like hertz; 2000 and up for
      // dryvox look like tenths (more than half of them).
      {"unit hz note 9 0 A2@1 note 9 0 A3@1 phrase end", {}, "", 22050,
       "2 of 2 pitches are below 400, that is below 40 Hz in tenths of a hertz"},
      // As they sound: 3000 x 1/10 is 300.
      {"note 9 0 3000@1 phrase end", {}, "-t 1/10", 22050, "1 of 1 pitches (transposed) are below 400"},
      {"note 9 0 2000@1 note 9 0 4400@1 note 9 0 100@1 phrase end", {}, "--dry", 22050,
       "2 of 3 pitches are 2000 or above, that is 2 kHz and up in hertz, which dryvox reads: they look like tenths"},
      {"note 9 0 5000@1 phrase end", {}, "--echo 10:1.0", 22050, "--echo: tap 1 has gain 1.000"},
      {"note 9 0 5000@1 phrase end", {}, "--echo 100:0.99,100:0.99", 22050,
       "these taps leave 0.01% of the direct sound"},
      // Set 1 is silent, and the background weight is 0.
      {"note 9 1 5000@5 phrase end", {}, "-w 0", 22050, "the result is silent: every sample is 0"},
      {"note 9 0 5000@1 phrase end", {}, "-t -3/2", 22050,
       "--transpose -3/2: a negative ratio makes every pitch negative, which is no frequency"},
      {"caption \"a\" note 9 0 5000@1 phrase caption \"late\" end", {}, "-c /dev/null", 22050,
       "score.bin: 1 caption after the last end of phrase, where no audio is, is not written to /dev/null"},
      {"phrase end", {}, "", 22050, "the result is empty: no phrase of the score plays a sample"},
      {"note 9 0 5000@1 phrase end", {}, "--echo 10:-0.5", 22050, "--echo: tap 1 has gain -0.500: a negative gain"},
      // \xE9 is é in Latin-1, and no UTF-8.
      {"caption \"caf\\xE9\" note 9 0 5000@1 phrase end", {}, "-c /dev/null", 22050,
       "score.bin: 1 caption holds bytes that are not UTF-8 (Latin-1, perhaps), shown as U+FFFD in /dev/null"},
      // Rest 1, end of phrase, rest 1, end of score: the last rest is lost.
      {"", {150, 1, 149, 150, 1, 139}, "", 100, "score.bin: 1 samples after the last end of phrase are not played"},
  };
  // The Fixture is built at the case's rate, so the background never trips the rate-mismatch
  // refusal.
  for (const Case& c : cases) {
    Fixture f(0, c.rate);
    std::string score = f.dir / "score.bin";
    // An empty score text means the raw bytes are written as score.bin unchanged.
    if (*c.score != '\0')
      score = f.score(c.score);
    else
      put(score, c.bytes);
    // The rate and options are shared by every run. Only the trailing arguments differ.
    auto play = [&](const std::string& more) {
      return run(vox() + " render " + score + " -b " + f.bank + " -l 2 -g " + f.bg + " -r " + std::to_string(c.rate) +
                 " " + c.options + " " + more);
    };
    // A warning alone leaves the exit status 0.
    const Result r = play("-o " + f.dir / "out.wav");
    EXPECT_EQ(r.status, 0) << c.score << "\n" << r.out;
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << c.score << "\n" << r.out;
    // find gives npos when text is missing, so this also fails when no "wrote " summary is
    // printed.
    EXPECT_GT(r.out.find("vox: warning: "), r.out.find("wrote ")) << "warnings come after the summary\n" << r.out;
    // --strict turns the warnings into exit status 3, yet the output file is still written.
    const Result s = play("--strict -o " + f.dir / "strict.wav");
    EXPECT_EQ(s.status, 3) << c.score << "\n" << s.out;
    EXPECT_TRUE(std::filesystem::exists(f.dir / "strict.wav")) << c.score;
    // -q keeps the warnings to itself, unless --strict makes them fail.
    EXPECT_EQ(play("-q -o " + f.dir / "quiet.wav").out, "") << c.score;
    // With -q --strict the warnings are printed with a " (--strict)" mark, but the "wrote "
    // summary is not.
    const Result q = play("-q --strict -o " + f.dir / "quiet.wav");
    EXPECT_EQ(q.status, 3) << c.score << "\n" << q.out;
    EXPECT_NE(q.out.find(c.warning), std::string::npos) << c.score << "\n" << q.out;
    EXPECT_NE(q.out.find(" (--strict)"), std::string::npos) << c.score << "\n" << q.out;
    EXPECT_EQ(q.out.find("wrote "), std::string::npos) << c.score << "\n" << q.out;
  }
  // The alias warning comes once per score; a clean render is quiet under
  // --strict.
  Fixture f;
  Result r = f.render("note 9 0 600@2 note 9 0 700@2 phrase end", "-r 100 -o " + f.dir / "out.wav");
  // find equal to rfind means the text occurs only once.
  EXPECT_EQ(r.out.find("half the sample rate"), r.out.rfind("half the sample rate")) << r.out;
  // The dryvox hand-worked score triggers no check, so --strict leaves the status 0.
  r = f.render("note 9 0 25@8 phrase end", "-r 100 --dry --strict -o " + f.dir / "out.wav");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  // A bass line in tenths is no mistake of unit.
  Fixture bass(100, 22050);
  // Low pitches written in tenths with unit tenths must not set off the looks-like-hertz check.
  r = bass.render("unit tenths note 9 0 C2@10 note 9 0 E2@10 note 9 0 A1@10 phrase end",
                  "-r 22050 --strict -o " + bass.dir / "out.wav");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  // Transposed far up, a pitch aliases, and does not look like hertz.
  r = bass.render("note 9 0 440@10 phrase end", "-r 22050 -t 300/1 -o " + bass.dir / "out.wav");
  EXPECT_NE(r.out.find("plays at 13200.0 Hz, at or above half the sample rate"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("look like hertz"), std::string::npos) << r.out;
}

// runout captures only what the command writes to standard output.
TEST(Conventions, VersionNearestCommandExitStatus) {
  Result r = runout(vox() + " --version");
  EXPECT_EQ(r.status, 0);
  // rfind from position 0 tests that the output starts with "vox ".
  EXPECT_EQ(r.out.rfind("vox ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("scorevox: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("libscorevox.so"), std::string::npos) << r.out;

  struct Case {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"rendr x", 2, "vox: unknown command 'rendr'; did you mean 'render'?"},
      {"render-block x", 2, "did you mean 'render-blocks'?"},
      {"score compil x", 2, "vox: unknown command 'score compil'; did you mean 'score compile'?"},
      {"bank shw x", 2, "did you mean 'bank show'?"},
      {"xyzzyplugh", 2, "vox: unknown command 'xyzzyplugh' (vox --help lists the commands)"},
      {"", 2, "A subcommand is required"},
      {"render", 2, "score is required"},
      {"help nothing", 2, "nothing"},
      {"help render", 0, "Usage: vox render [OPTIONS] score"},
      {"help render", 0, "--transpose"},
      {"help render-blocks", 0, "text file of blocks"},
      {"help background", 0, "import"},
  };
  // Every mistyped command exits 2 and names the nearest command. The help topics exit 0.
  for (const Case& c : cases) {
    r = run(vox() + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  // A full disk under standard output is an error.
  for (const char* args : {"help score", "--version", "score --help"}) {
    // Writing to /dev/full fails, and vox must notice this and exit 1.
    r = collect("{ " + vox() + " " + args + " >/dev/full; } 2>&1");
    EXPECT_EQ(r.status, 1) << args << "\n" << r.out;
    EXPECT_EQ(r.out, "vox: standard output: cannot write\n") << args;
  }
}

// The format reference: vox help prints the man pages' text.
TEST(Conventions, HelpPrintsTheReference) {
  // Each topic lists words its printed reference must contain. The empty topic is the top-level
  // page.
  struct Case {
    const char* topic;
    std::vector<const char*> words;
  } cases[] = {
      {"score", {"level 0 plays as loud as 9", "2960", "envelope", "transpose", "caption", "tenths of a hertz", "end"}},
      {"bank", {"layout 2", "stages", "harmonics", "80"}},
      {"blocks", {"render-blocks", "mark", "hertz"}},
      {"", {"EXIT STATUS", "--strict", "-o -", "vox-score(5)"}},
  };
  for (const Case& c : cases) {
    const Result r = runout(vox() + " help " + c.topic);
    EXPECT_EQ(r.status, 0) << c.topic;
    for (const char* w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << c.topic << ": " << w;
    // An asterisk anywhere in the printed text counts as markup left in.
    EXPECT_EQ(r.out.find("*"), std::string::npos) << c.topic << ": markup left in the text";
  }
}

// Every input read from a pipe as `-` (or /dev/stdin) gives what the file
// gives; the copies that vox makes of binary inputs leave nothing behind,
// and a message names the input as the user did.
TEST(Inputs, FromAPipe) {
  // The background is -3 at 100 Hz. The score compiled here leaves score.vxs in the directory for
  // the compile cases below.
  Fixture f(-3, 100);
  const std::string score = f.score("caption \"a\" note 9 0 125@8 phrase end");
  put(f.dir / "blocks.txt", "note 9 0 25@4 phrase\nrest 2 phrase\n");
  // TMPDIR points vox at this empty directory, so a copy of a piped input left there is caught by
  // is_empty.
  const std::string tmp = f.dir / "tmp";
  std::filesystem::create_directory(tmp);
  const std::string env = "TMPDIR=" + tmp + " ";
  // Both forms of each render get the same layout, rate and weight.
  const std::string play = " -l 2 -r 100 -w 10 ";
  struct Case {
    std::string file;   // the command with the input named
    std::string piped;  // the same with `-`, fed from `input`
    std::string input;
    std::string out;  // the output both write, compared
  } cases[] = {
      {"score compile " + f.dir / "score.vxs -o {o}", "score compile - -o {o}", f.dir / "score.vxs", "out.bin"},
      {"score compile " + f.dir / "score.vxs -o {o}", "score compile /dev/stdin -o {o}", f.dir / "score.vxs", "out.bin"},
      {"bank build " + f.dir / "bank.vxb -o {o}", "bank build - -o {o}", f.dir / "bank.vxb", "out.bin"},
      {"score show " + score + " -o {o}", "score show - -o {o}", score, "out.txt"},
      {"bank show -l 2 " + f.bank + " -o {o}", "bank show -l 2 - -o {o}", f.bank, "out.txt"},
      {"render " + score + " -b " + f.bank + " -g " + f.bg + play + "-o {o}",
       "render - -b " + f.bank + " -g " + f.bg + play + "-o {o}", score, "out.wav"},
      {"render " + score + " -b " + f.bank + " -g " + f.bg + play + "-o {o}",
       "render " + score + " -b - -g " + f.bg + play + "-o {o}", f.bank, "out.wav"},
      {"render " + score + " -b " + f.bank + " -g " + f.bg + play + "-o {o}",
       "render " + score + " -b " + f.bank + " -g /dev/stdin" + play + "-o {o}", f.bg, "out.wav"},
      {"render-blocks " + f.dir / "blocks.txt -b " + f.bank + " -g " + f.bg + play + "-o {o}",
       "render-blocks - -b " + f.bank + " -g " + f.bg + play + "-o {o}", f.dir / "blocks.txt", "out.wav"},
      {"background import " + f.bg + " -o {o}", "background import - -o {o}", f.bg, "out.wav"},
  };
  // For each case the named-file form writes "want", and the piped form must write the same bytes.
  for (Case& c : cases) {
    // Replaces the first {o} with the output's path. Each command holds one {o}.
    auto named = [&](std::string cmd, const std::string& out) {
      cmd.replace(cmd.find("{o}"), 3, f.dir / out);
      return cmd;
    };
    // The named-file run has to work first, or the comparison below would mean nothing.
    Result r = run(vox() + " " + named(c.file, "want"));
    ASSERT_EQ(r.status, 0) << c.file << "\n" << r.out;
    // cat feeds the input through a pipe, and env sets TMPDIR for vox alone.
    r = run("cat " + c.input + " | " + env + vox() + " " + named(c.piped, c.out));
    EXPECT_EQ(r.status, 0) << c.piped << "\n" << r.out;
    // The piped output must match the named-file one byte for byte.
    EXPECT_EQ(get(f.dir / c.out), get(f.dir / "want")) << c.piped;
    // No copy of a piped input may be left behind.
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << c.piped << ": a copy was left behind";
  }
  // Each bad pipe gives a command, the exit status and the message, which must name the input as
  // "-".
  struct Bad {
    std::string cmd;
    int status;
    std::string message;
  } bad[] = {
      {"printf 'rest x phrase end' | " + vox() + " score compile - -o " + f.dir / "x.bin", 1,
       "vox: -:1: expected a whole number as rest duration, found 'x'"},
      {"cat " + score + " | " + env + vox() + " render - -b - -g " + f.bg + play + "-o " + f.dir / "x.wav", 2,
       "vox: -: standard input is read only once, and - is given for another input already"},
      {"cat " + f.dir / "score.vxs | " + env + vox() + " render - -b " + f.bank + " -g " + f.bg + play + "-o " +
           f.dir / "x.wav",
       1, "vox: -: is score text, not a score file; compile it first with: vox score compile - -o score.bin"},
  };
  // Neither x.bin nor x.wav may exist after any of these runs.
  for (const Bad& b : bad) {
    const Result r = run(b.cmd);
    EXPECT_EQ(r.status, b.status) << b.cmd << "\n" << r.out;
    EXPECT_NE(r.out.find(b.message), std::string::npos) << b.cmd << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(f.dir / "x.bin"));
    EXPECT_FALSE(std::filesystem::exists(f.dir / "x.wav"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << b.cmd << ": a copy was left behind";
  }
}

// bank show reads the layout it is told, and a bank that fits another
// layout is refused with the one it fits, as render does: six sets of an
// 11-set bank are never dropped in silence.
TEST(Inputs, BankShowNamesTheLayout) {
  // The default Fixture's bank has five sets. The eleven-set bank is built next to it.
  Fixture five;  // 5 sets
  std::string eleven = "stages 2\n";
  // Two stages per set: each set's one-sample table holds 1 in stage 0 and 2 in stage 1.
  for (int s = 0; s < 11; ++s) eleven += "set " + std::to_string(s) + " size 1\n  samples 1\n  samples 2\n";
  put(five.dir / "eleven.vxb", eleven);
  // The bank must build before its layout can be tested.
  ASSERT_EQ(run(vox() + " bank build " + five.dir / "eleven.vxb -o " + five.dir / "eleven.bin").status, 0);
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"bank show " + five.bank, 1, "bank.bin: holds 5 sets, and layout 0 reads 11; give --layout 2"},
      {"bank show -l 2 " + five.dir / "eleven.bin", 1,
       "eleven.bin: holds 11 sets, and layout 2 reads 5; give --layout 0 (or 1, 3, 4)"},
  };
  // Both refusals exit 1, and neither message may contain the text -257.
  for (const Case& c : cases) {
    const Result r = run(vox() + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.find("-257"), std::string::npos) << r.out;
  }
  // Without -l, bank show reads the eleven-set bank and prints all eleven sets, down to set 10
  // with its two stages.
  const Result r = runout(vox() + " bank show " + five.dir / "eleven.bin");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("sets 11\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set 10 size 1\n  samples 1\n  samples 2\n"), std::string::npos) << r.out;
}

// The warnings of blocks: negative pitches, and an empty result, which
// --strict fails like a silent one.
TEST(Checks, BlockWarnings) {
  // Each case gives the blocks text and the warning that --strict turns into status 3.
  struct Case {
    const char* blocks;
    const char* warning;
  } cases[] = {
      {"note 9 0 -25@4 phrase\n", "blocks.txt: 1 pitch is negative, which is no frequency"},
      {"", "the result is empty: there are no blocks"},
      {"# nothing but a comment\n\n", "the result is empty: there are no blocks"},
      {"phrase\n", "the result is empty: no block plays a sample"},
      {"rest -5 rest 1 phrase\n", "blocks.txt:1: 1 rest has a negative duration, which lasts no time"},
  };
  // --strict comes before the subcommand here, so it is accepted there as well.
  for (const Case& c : cases) {
    Fixture f(0, 100);
    put(f.dir / "blocks.txt", c.blocks);
    const Result r = run(vox() + " --strict render-blocks " + f.dir / "blocks.txt" + " -b " + f.bank + " -l 2 -g " +
                         f.bg + " -r 100 -o " + f.dir / "out.wav");
    // A warning under --strict gives status 3.
    EXPECT_EQ(r.status, 3) << c.blocks << "\n" << r.out;
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << c.blocks << "\n" << r.out;
  }
}

// A UTF-8 byte-order mark before a text changes nothing.
TEST(Inputs, ByteOrderMarkIsDropped) {
  // The background is -3 at 100 Hz for the render-blocks case.
  Fixture f(-3, 100);
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    std::string command;  // {i} the text, {o} the output
  } cases[] = {
      {"note 9 0 125@8 phrase end\n", "score compile {i} -o {o}"},
      {tinybank(), "bank build {i} -o {o}"},
      {"note 9 0 25@4 phrase\n", "render-blocks {i} -b " + f.bank + " -l 2 -g " + f.bg + " -r 100 -o {o}"},
  };
  for (const Case& c : cases) {
    // Writes in.txt with the prefix, fills in {i} and {o}, and runs the command.
    auto make = [&](const std::string& prefix, const std::string& out) {
      put(f.dir / "in.txt", prefix + c.text);
      std::string cmd = c.command;
      cmd.replace(cmd.find("{i}"), 3, f.dir / "in.txt");
      cmd.replace(cmd.find("{o}"), 3, f.dir / out);
      return run(vox() + " " + cmd);
    };
    // The unmarked text has to work first.
    const Result plain = make("", "plain");
    ASSERT_EQ(plain.status, 0) << plain.out;
    // The marked text's output must equal the plain one's byte for byte.
    const Result marked = make(bom, "marked");
    EXPECT_EQ(marked.status, 0) << c.command << "\n" << marked.out;
    EXPECT_EQ(get(f.dir / "marked"), get(f.dir / "plain")) << c.command;
  }
}

// A mistyped keyword of a text gets the nearest one, as a mistyped command
// or option does.
TEST(BadInput, TyposGetTheNearestKeyword) {
  // Each text holds one mistyped keyword: phrse, stage or rst.
  Fixture f;
  put(f.dir / "s.vxs", "note 9 0 A4@10 phrse end\n");
  put(f.dir / "b.vxb", "stage 2\n");
  put(f.dir / "blocks.txt", "mark rst 10 phrase\n");
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"score compile " + f.dir / "s.vxs -o " + f.dir / "s.bin", "s.vxs:1: unknown event 'phrse'; did you mean 'phrase'?"},
      {"bank build " + f.dir / "b.vxb -o " + f.dir / "b.bin", "b.vxb:1: unknown line 'stage'; did you mean 'stages'?"},
      {"render-blocks " + f.dir / "blocks.txt -b " + f.bank + " -l 2 -g " + f.bg + " -r 100 -o " + f.dir / "out.wav",
       "blocks.txt:1: unknown event 'rst'; did you mean 'rest'?"},
  };
  // A keyword typo in a text is an input error, status 1, and the message gives the file, the line
  // and the nearest keyword.
  for (const Case& c : cases) {
    const Result r = run(vox() + " " + c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
}
