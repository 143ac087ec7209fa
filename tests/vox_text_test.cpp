// SPDX-License-Identifier: MIT
// The text forms of scores, blocks and banks, and what vox works out from a
// stream before playing it. Expected bytes are worked out from the file
// layouts by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio.h"
#include "banktext.h"
#include "captions.h"
#include "checks.h"
#include "inputs.h"
#include "scoretext.h"
#include "stream.h"

using namespace voxtool;

namespace {

Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<unsigned char>(x));
  return b;
}

std::string errorof(auto&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(ScoreCompile, EventsEncodeAsTheLoaderReadsThem) {
  struct Case {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"phrase end", B({149, 139})},
      {"rest 25 phrase end", B({150, 25, 149, 139})},
      // Head 901 = 0x0385, pitch 4400 = 0x1130, 50 cs = 0x32.
      {"note 9 1 4400@50 phrase end", B({151, 0x03, 0x85, 0x11, 0x30, 0x32, 149, 139})},
      // Head 905 = 0x0389, 440 = 0x01B8, 660 = 0x0294.
      {"note 9 5 440@50 >10 660@40 phrase end", B({152, 0x03, 0x89, 0x01, 0xB8, 50, 10, 0x02, 0x94, 40, 149, 139})},
      // A note may go on on the next line after a glide.
      {"note 9 5 440@50 >10\n  660@40 phrase end", B({152, 0x03, 0x89, 0x01, 0xB8, 50, 10, 0x02, 0x94, 40, 149, 139})},
      // Each caption byte is the text byte + 124, closed by 250: "Hi" -> 196 229 250.
      {"caption \"Hi\" phrase end", B({148, 196, 229, 250, 149, 139})},
      // Escapes: byte 1 -> 125, '"' (34) -> 158, '\\' (92) -> 216.
      {"caption \"\\x01\\\"\\\\\" phrase end", B({148, 125, 158, 216, 250, 149, 139})},
      // Note names in tenths of a hertz by default, in hertz after unit hz.
      {"note 0 0 A4@1 phrase end", B({151, 0, 0, 0x11, 0x30, 1, 149, 139})},
      {"unit hz note 0 0 A4@1 note 0 0 C#5@1 phrase end",
       B({151, 0, 0, 0x01, 0xB8, 1, 151, 0, 0, 0x02, 0x2A, 1, 149, 139})},
      // Largest fields: head 655 * 100 + 10 = 65510 = 0xFFE6, pitch 65535, durations 255.
      {"note 655 10 65535@255 phrase end", B({151, 0xFF, 0xE6, 0xFF, 0xFF, 255, 149, 139})},
      // A comment from a word beginning with #; a # inside a word is part of it.
      {"# intro\nrest 1 # short\nphrase end\n", B({150, 1, 149, 139})},
  };
  for (const Case& c : cases) EXPECT_EQ(compilescore(c.text, "t"), c.bytes) << c.text;
}

TEST(ScoreCompile, NoteNames) {
  struct Case {
    const char* name;
    PitchUnit unit;
    long pitch;
  } cases[] = {
      {"A4", PitchUnit::hz, 440},      {"A4", PitchUnit::tenths, 4400}, {"A3", PitchUnit::tenths, 2200},
      {"C#5", PitchUnit::hz, 554},     // 554.37
      {"Bb3", PitchUnit::tenths, 2331},  // 233.08
      {"C4", PitchUnit::tenths, 2616},   // 261.63
      {"A-1", PitchUnit::tenths, 138},   // 13.75
  };
  for (const Case& c : cases) {
    long p = 0;
    ASSERT_TRUE(notename(c.name, c.unit, p)) << c.name;
    EXPECT_EQ(p, c.pitch) << c.name;
  }
  long p = 0;
  for (const char* bad : {"H4", "a4", "A", "A#", "4400", "A10", "Ax4"}) EXPECT_FALSE(notename(bad, PitchUnit::hz, p)) << bad;
}

TEST(ScoreCompile, ErrorsNameTheLineAndTheProblem) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"rest 20\nrest 256", "s.vxs:2: rest duration 256 is outside 0..255"},
      {"note 9 11 100@10", "s.vxs:1: wavetable set 11 is outside 0..10"},
      {"note 9 100 100@10", "s.vxs:1: wavetable set 100 is outside 0..10"},
      {"note 656 1 1@1", "note level 656 is outside 0..655"},
      {"note 9 1 65536@1", "pitch 65536 is outside 0..65535"},
      {"note 9 1 1@1 >256 2@1", "glide duration 256 is outside 0..255"},
      // A glide that leads nowhere is blamed on its own line, not the next.
      {"note 9 1 1@1 >5", "s.vxs:1: the glide '>5' after '1@1' leads to no segment"},
      {"note 9 1 1@1 >5\nphrase\nend", "s.vxs:1: the glide '>5' after '1@1' leads to no segment"},
      {"note 9 0 4400@50 5000@30", "s.vxs:1: '5000@30' follows the segment '4400@50' without a glide: write "
                                    "'4400@50 >0 5000@30'"},
      // Without its steady part the next segment is blamed for that, not
      // for the missing glide: the glide suggested would lead to that error.
      {"note 9 0 4400@50 G#4@", "s.vxs:1: bad steady duration in 'G#4@'"},
      {"note 9 0 4400@50 H4@5", "s.vxs:1: bad pitch 'H4'"},
      {"note 9 1 X9@1", "bad pitch 'X9'"},
      {"note 9 1\nphrase", "s.vxs:2: expected a segment pitch@steady"},
      {"caption Hi", "caption text must be in double quotes"},
      {"caption \"a~b\"", "cannot hold '~'"},
      {"caption \"open\nend", "s.vxs:1: caption text is not closed"},
      {"phrase end\nrest 1", "s.vxs:2: an event after the end of the score"},
      {"\n\nbeep 3", "s.vxs:3: unknown event 'beep'"},
      {"unit mhz", "unknown pitch unit 'mhz'"},
      // A score must close its phrases and end.
      {"rest 1\nphrase\nrest 2\nend", "s.vxs:4: the events from line 3 on are never played: write 'phrase' before"},
      {"end", "s.vxs:1: the score has no phrase"},
      {"rest 1 phrase", "s.vxs:1: the score has no 'end'"},
      {"rest 1\n", "s.vxs:1: the score ends without 'phrase' and 'end'"},
  };
  for (const Case& c : cases)
    EXPECT_NE(errorof([&] { compilescore(c.text, "s.vxs"); }).find(c.message), std::string::npos)
        << c.text << " -> " << errorof([&] { compilescore(c.text, "s.vxs"); });
  // A note of 21 segments.
  std::string many = "note 9 1";
  for (int i = 0; i < 21; ++i) many += " 100@1" + std::string(i < 20 ? " >1" : "");
  EXPECT_NE(errorof([&] { compilescore(many, "s"); }).find("21 segments, at most 20"), std::string::npos);
}

TEST(ScoreCompile, StreamLimit) {
  // The loaders begin an event only below stream position 2960: 1479 rests
  // (2958 entries) leave room for the end; 1480 put the end at 2960.
  std::string rests;
  for (int i = 0; i < 1479; ++i) rests += "rest 1\n";
  // 2958 entries of rests and a phrase: the end stands at 2959.
  EXPECT_EQ(compilescore(rests + "phrase\nend\n", "s").size(), 2u * 1479 + 2);
  // One rest more puts the phrase at 2960, and says how to go on.
  const std::string e = errorof([&] { compilescore(rests + "rest 1\nphrase\nend\n", "s"); });
  EXPECT_NE(e.find("s:1481: the score is too long: this event begins at stream position 2960"), std::string::npos) << e;
  EXPECT_NE(e.find("split the piece into several score files, or play it as blocks"), std::string::npos) << e;
}

TEST(ScoreShow, RoundTripGivesTheSameBytes) {
  const std::string text = R"(unit hz
caption "Hello, \"world\" \x7F\\"
rest 0
note 1 10 C#5@3 >0 0@255 >255 65535@0
phrase
caption "a" caption "b"
note 655 10 A4@1
rest 255
phrase
end
)";
  const Bytes first = compilescore(text, "t");
  const std::string shown = showscore(first, 0, "t");
  EXPECT_EQ(compilescore(shown, "shown"), first) << shown;
  EXPECT_NE(shown.find("note 1 10 554@3 >0 0@255 >255 65535@0"), std::string::npos) << shown;
}

TEST(ScoreShow, OffsetSkipsLeadingBytes) {
  Bytes b = B({1, 2, 3, 150, 7, 139});
  EXPECT_EQ(showscore(b, 3, "t"), "# from byte offset 3\nrest 7\nend\n");
}

TEST(ScoreShow, ErrorsGiveTheOffset) {
  struct Case {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {B({150, 1, 147}), "f: offset 2: invalid event byte 147"},
      {B({171, 0}), "f: offset 0: invalid event byte 171"},
      {B({149}), "f: offset 1: the file ends without the end-of-score byte 139"},
      {B({}), "f: offset 0: the file ends without"},
      {B({152, 3, 0x85, 0x11, 0x30, 5}), "the file ends inside a note"},
      {B({148, 196, 229}), "the file ends inside a caption"},
      {B({150}), "the file ends inside a rest"},
  };
  for (const Case& c : cases)
    EXPECT_NE(errorof([&] { showscore(c.bytes, 0, "f"); }).find(c.message), std::string::npos)
        << errorof([&] { showscore(c.bytes, 0, "f"); });
}

TEST(Blocks, OneBlockPerLine) {
  std::vector<int> lines;
  const auto blocks = compileblocks(
      "# blocks\n"
      "rest 100 phrase\n"
      "\n"
      "mark note 9 5 440@50 >10 660@40\n"  // no end: gets an end of phrase
      "note 1 0 -5@-1\n"                   // 16-bit words may be negative
      "end\n",
      "b", &lines);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0], (std::vector<int16_t>{150, 100, 149}));
  EXPECT_EQ(blocks[1], (std::vector<int16_t>{148, 152, 905, 440, 50, 10, 660, 40, 149}));
  EXPECT_EQ(blocks[2], (std::vector<int16_t>{151, 100, -5, -1, 149}));
  EXPECT_EQ(blocks[3], (std::vector<int16_t>{139}));
  EXPECT_EQ(lines, (std::vector<int>{2, 4, 5, 6}));
  // Note names are hertz unless the text says otherwise.
  EXPECT_EQ(compileblocks("note 9 0 A4@1", "b")[0][2], 440);
  EXPECT_EQ(compileblocks("unit tenths\nnote 9 0 A4@1", "b")[0][2], 4400);

  EXPECT_NE(errorof([] { compileblocks("rest 1\nrest 40000", "b"); }).find("b:2: rest duration 40000 is outside -32768..32767"),
            std::string::npos);
  EXPECT_NE(errorof([] { compileblocks("phrase rest 1", "b"); }).find("b:1: an event after the block's end"),
            std::string::npos);
  EXPECT_NE(errorof([] { compileblocks("caption \"x\"", "b"); }).find("unknown event 'caption'"), std::string::npos);
}

TEST(Bank, HarmonicRecipes) {
  // One sine over four samples: sin 0, sin 90, sin 180, sin 270 degrees.
  EXPECT_EQ(harmonics({1.0}, 4, 1000.0), (std::vector<int16_t>{0, 1000, 0, -1000}));
  // Harmonics 1 and 2 (amplitude 0.5) over four samples give 0, 1, 0, -1 and
  // 0, 0, 0, 0 (its sines fall on the zeros): the same table.
  EXPECT_EQ(harmonics({1.0, 0.5}, 4, 1000.0), (std::vector<int16_t>{0, 1000, 0, -1000}));
  // Over eight samples: x(k) = sin(k pi/4) + sin(k pi/2); x(1) = 0.7071 + 1 =
  // 1.7071 is the peak, x(2) = 0 + 1, x(3) = 0.7071 - 1, x(4) = 0, x(5) =
  // -0.7071 + 1, x(6) = -1 + 0... scaled by 17071 / 1.7071 = 10000.
  EXPECT_EQ(harmonics({1.0, 1.0}, 8, 17071.0), (std::vector<int16_t>{0, 17071, 10000, -2929, 0, 2929, -10000, -17071}));
  // A harmonic whose sines all fall on zeros is silence, not noise scaled up.
  EXPECT_EQ(harmonics({0.0, 1.0}, 2, 1000.0), (std::vector<int16_t>{0, 0}));
}

TEST(Bank, BuildEncodesLittleEndian) {
  const Bank b = parsebank(
      "stages 2\nsets 5\n"
      "set 0 size 2\n  samples 1 -2\n  samples 32767 -32768\n"
      "set 1 size 1\n  samples 256\n  harmonics 1 peak 5\n"  // one sample: sin 0 = 0
      "set 2 size 1\n samples 0\n samples 0\n"
      "set 3 size 1\n samples 0\n samples 0\n"
      "set 4 size 1\n samples 0\n samples 0\n",
      "b");
  const Bytes bytes = encodebank(b);
  const Bytes want = B({2, 0,                                          // stages
                        2, 0, 1, 0, 0xFE, 0xFF, 0xFF, 0x7F, 0x00, 0x80,  // set 0
                        1, 0, 0x00, 0x01, 0, 0,                        // set 1
                        1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
  EXPECT_EQ(bytes, want);
  // bank show, then build again: the same bytes.
  const std::string shown = showbank(decodebank(bytes, 5, "b.bin"));
  EXPECT_EQ(encodebank(parsebank(shown, "shown")), bytes) << shown;
}

TEST(Bank, TextErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"stages 7", "b:1: a stage count 7 is outside 2..6"},
      {"set 0 size 4", "b:1: the stage count (stages N) must come before the first set"},
      {"stages 2\nset 1 size 4", "b:2: set 1 out of order: set 0 comes next"},
      {"stages 2\nset 0 size 81", "b:2: a table size 81 is outside 1..80"},
      {"stages 2\nset 0 size 3\nsamples 1 2", "b:3: a stage of set 0 has 2 samples, its size is 3"},
      {"stages 2\nset 0 size 1\nsamples 40000", "b:3: sample 40000 is outside -32768..32767"},
      {"stages 2\nset 0 size 1\nsamples 1\nset 1 size 1", "b:4: set 0 has 1 stages, the bank 2"},
      {"stages 2\nset 0 size 1\nsamples 1\nsamples 1\nsamples 1", "b:5: set 0 already has its 2 stages"},
      {"stages 2\nset 0 size 1\nsamples 1\nsamples 1\n", "the bank has 1 sets, 11 are needed"},
      {"stages 2\nsets 7", "b:2: the loaders read banks of 11 sets"},
      {"stages 2\nset 0 size 2\nharmonics", "b:3: a harmonic recipe needs at least one amplitude"},
  };
  for (const Case& c : cases)
    EXPECT_NE(errorof([&] { parsebank(c.text, "b"); }).find(c.message), std::string::npos)
        << c.text << " -> " << errorof([&] { parsebank(c.text, "b"); });
}

TEST(Bank, FileErrorsNameTheSet) {
  // Three good sets of one stage pair and one sample each, then a table size.
  auto bank = [](int stages, int size3) {
    Bytes b = B({stages, 0});
    for (int s = 0; s < 3; ++s) b.insert(b.end(), {1, 0, 5, 0, 6, 0});
    b.push_back(static_cast<unsigned char>(size3));
    b.push_back(0);
    return b;
  };
  EXPECT_EQ(errorof([&] { decodebank(bank(2, 81), 11, "bank.bin"); }), "bank.bin: table size 81 in set 3 is over 80 samples");
  EXPECT_EQ(errorof([&] { decodebank(bank(1, 1), 11, "bank.bin"); }), "bank.bin: stage count 1 is below 2");
  EXPECT_NE(errorof([&] { decodebank(bank(12, 1), 11, "bank.bin"); }).find("stage count 12 is over 6"), std::string::npos);
  EXPECT_NE(errorof([&] { decodebank(bank(2, 1), 11, "bank.bin"); }).find("the file ends inside the samples of set 3"),
            std::string::npos);
  EXPECT_NE(errorof([&] { decodebank({}, 11, "bank.bin"); }).find("ends inside the stage count"), std::string::npos);
}

TEST(Walk, PhraseLengthsFollowTheTimeline) {
  // At 22050 samples per second: a rest of 5 cs is 1102 samples (1102.5
  // truncated); the note 50, glide 10, 40 is 11025 + 2205 + 8820 = 22050;
  // each term is truncated on its own: 1, >1, 1 cs = 220 + 220 + 220.
  const int32_t stream[] = {150, 5, 152, 905, 440, 50, 10, 660, 40, 149,  //
                            152, 1, 1, 1, 1, 1, 1, 200, 0, 149,           // 200 skipped with its word
                            150, 0, 149, 150, 3, 139};
  const Walk w = walkstream(stream, std::size(stream), 22050, false);
  EXPECT_EQ(w.phrases, (std::vector<int64_t>{1102 + 22050, 660, 0}));
  EXPECT_TRUE(w.ended);
  EXPECT_EQ(w.unplayed, 661);  // 3 cs before the end of score: not counted by the renderer
  EXPECT_EQ(w.eventat.at(2), 1102);
  EXPECT_EQ(w.eventat.at(10), 23152);
  EXPECT_EQ(w.eventat.at(20), 23812);

  // In a block, 148 takes one word; in tdata it takes two, so that 100 is
  // read as a code and skips the 149 with it.
  const int32_t marks[] = {148, 150, 100, 149, 139};
  EXPECT_EQ(walkstream(marks, 5, 100, true).phrases, (std::vector<int64_t>{100}));
  const Walk t = walkstream(marks, 5, 100, false);
  EXPECT_TRUE(t.phrases.empty());
  EXPECT_TRUE(t.ended);

  // Negative durations in a block: the note ends at the largest boundary.
  EXPECT_EQ(notesamples({-10, 30}, 100), 20);
  EXPECT_EQ(notesamples({20, -30, 5}, 100), 20);
  EXPECT_EQ(notesamples({-10}, 100), 0);
  // A set above 10 stops the walk where the renderer stops.
  const int32_t bad[] = {150, 1, 151, 911, 100, 1, 149, 139};
  EXPECT_EQ(walkstream(bad, 8, 100, false).stopat, 2);

  // Notes are counted within their phrase, with their heads and pitches.
  const int32_t two[] = {151, 3, 50, 1, 149, 150, 1, 152, 905, 7, 1, 0, 8, 1, 149, 139};
  const Walk n = walkstream(two, std::size(two), 100, false);
  ASSERT_EQ(n.notes.size(), 2u);
  EXPECT_EQ(n.notes[1].phrase, 2);
  EXPECT_EQ(n.notes[1].note, 1);
  EXPECT_EQ(n.notes[1].head, 905);
  EXPECT_EQ(n.notes[1].pitches, (std::vector<int32_t>{7, 8}));
}

TEST(Captions, WebVttAndSrt) {
  const std::vector<Caption> caps = {{0, 33075, "one"}, {33075, 3969000, "two\nlines"}};
  // 33075 samples at 22050 Hz are 1.5 s; 3969000 are 180 s.
  EXPECT_EQ(captionfile(caps, 22050, false),
            "WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.500\none\n\n2\n00:00:01.500 --> 00:03:00.000\ntwo\nlines\n\n");
  EXPECT_EQ(captionfile(caps, 22050, true),
            "1\r\n00:00:00,000 --> 00:00:01,500\r\none\r\n\r\n2\r\n00:00:01,500 --> 00:03:00,000\r\ntwo\r\nlines\r\n\r\n");
}

// Caption text that would break the file: markup characters and the timing
// arrow in WebVTT, blank lines (which end a cue), control bytes and bytes
// that are not UTF-8 (U+FFFD is EF BF BD).
TEST(Captions, TextIsMadeSafe) {
  struct Case {
    const char* text;
    const char* vtt;
    const char* srt;
  } cases[] = {
      {"a & b < c > d", "a &amp; b &lt; c &gt; d", "a & b < c > d"},
      {"x --> y", "x --&gt; y", "x -> y"},
      {"a ---> b -->> c", "a ---&gt; b --&gt;&gt; c", "a -> b ->> c"},  // no shortened arrow makes another
      {"one\n\ntwo", "one\ntwo", "one\r\ntwo"},
      {"bell\a tab\t", "bell\xEF\xBF\xBD tab\t", "bell\xEF\xBF\xBD tab\t"},
      {"caf\xC3\xA9 \xE9t\xE9", "caf\xC3\xA9 \xEF\xBF\xBDt\xEF\xBF\xBD", "caf\xC3\xA9 \xEF\xBF\xBDt\xEF\xBF\xBD"},
      {"\xF0\x9F\x8E\xB5 \xED\xA0\x80", "\xF0\x9F\x8E\xB5 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xF0\x9F\x8E\xB5 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
  };
  for (const Case& c : cases) {
    const std::vector<Caption> caps = {{0, 100, c.text}};
    EXPECT_EQ(captionfile(caps, 100, false), std::string("WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\n") + c.vtt + "\n\n")
        << c.text;
    std::string srt = c.srt;
    EXPECT_EQ(captionfile(caps, 100, true), "1\r\n00:00:00,000 --> 00:00:01,000\r\n" + srt + "\r\n\r\n") << c.text;
  }
}

// A caption with nothing to show (empty, or only spaces and line breaks)
// has no cue, in either format: SubRip has no empty cues. The cues stay
// numbered one after another, and the caption before it still ends at its
// start. A line of spaces inside a caption is left out like a blank one.
TEST(Captions, NothingToShowHasNoCue) {
  const std::vector<Caption> caps = {{0, 100, "one\n \t\ntwo"}, {100, 200, " \n\t"}, {200, 300, ""}, {300, 400, "three"}};
  EXPECT_EQ(captionfile(caps, 100, false),
            "WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\none\ntwo\n\n2\n00:00:03.000 --> 00:00:04.000\nthree\n\n");
  EXPECT_EQ(captionfile(caps, 100, true),
            "1\r\n00:00:00,000 --> 00:00:01,000\r\none\r\ntwo\r\n\r\n"
            "2\r\n00:00:03,000 --> 00:00:04,000\r\nthree\r\n\r\n");
}

TEST(Inputs, TextIsToldFromBinaryFiles) {
  auto kind = [](const std::string& s) { return textkind(Bytes(s.begin(), s.end())); };
  EXPECT_EQ(kind("unit tenths\nrest 20"), TextKind::score);
  EXPECT_EQ(kind("# my song\n\n  note 9 0 A4@10"), TextKind::score);
  EXPECT_EQ(kind("stages 6\nsets 5"), TextKind::bank);
  EXPECT_EQ(kind("\x8B"), TextKind::none);         // a compiled score: the end byte
  EXPECT_EQ(kind("\x06\x00\x40\x00"), TextKind::none);  // a bank: 6 stages, size 64
  EXPECT_EQ(kind("notes"), TextKind::none);
}

TEST(Bank, LengthForALayout) {
  // Two stages; sets of sizes 1 and 2 take 2 + 4 and 2 + 8 bytes.
  Bytes b = B({2, 0});
  for (int s = 0; s < 5; ++s) b.insert(b.end(), {1, 0, 0, 0, 0, 0});
  EXPECT_EQ(banklength(b, 5), 2u + 5 * 6);
  EXPECT_EQ(banklength(b, 11), 0u);  // the sizes of sets 5 on are missing
  b.insert(b.end(), {2, 0});
  EXPECT_EQ(banklength(b, 6), 2u + 5 * 6 + 2 + 8);
  EXPECT_EQ(banklength(B({1, 0, 1, 0}), 1), 0u);   // one stage: refused
  EXPECT_EQ(banklength(B({2, 0, 81, 0}), 1), 0u);  // table size 81: refused
}

// The import reads any bytes: audio becomes the canonical background, the
// rest a clean error.
TEST(Import, BytesToTheCanonicalBackground) {
  std::vector<int16_t> samples(600);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 100 - 30000);
  const Bytes wav = canonicalwav(samples, 8000);
  ImportInfo info;
  EXPECT_EQ(importaudio(wav, "in.wav", 0, &info), samples);
  EXPECT_EQ(info.outrate, 8000);
  EXPECT_EQ(info.channels, 1);

  struct Case {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {B({1, 2, 3}), "x: cannot read as audio"},
      {Bytes(wav.begin(), wav.begin() + 44 + 2 * 499), "x: 499 samples; the loaders need at least 500"},
  };
  for (const Case& c : cases)
    EXPECT_NE(errorof([&] { importaudio(c.bytes, "x", 0, nullptr); }).find(c.message), std::string::npos)
        << errorof([&] { importaudio(c.bytes, "x", 0, nullptr); });
  // A header that claims far more samples than the file holds costs nothing.
  Bytes lying = wav;
  lying[40] = lying[41] = lying[42] = 0xFF;
  lying[43] = 0x7F;
  EXPECT_EQ(importaudio(lying, "x", 0, nullptr), samples);
}

// The summary's peak and wrap jumps over phrases of every length: the jumps
// lie inside a phrase, across blocks of the meter, and across phrases.
TEST(Meter, PeakAndJumpsAcrossPhrases) {
  voxtool::Meter m;
  std::vector<int16_t> a(130, 100);
  a[64] = 30000;   // 29900 up from 100: no jump
  a[65] = -30000;  // 60000 down: jump 1
  a[129] = -32768; // 32868 down from 100: jump 2, and the peak 32768
  m.add(a.data(), a.size());
  const std::vector<int16_t> b = {20000, -20000, 0};  // 52768 up, jump 3; 40000 down, jump 4
  m.add(b.data(), b.size());
  m.add(nullptr, 0);
  const std::vector<int16_t> d(64, -32768);  // 32768 down from 0: jump 5
  m.add(d.data(), d.size());
  EXPECT_EQ(m.peak, 32768);
  EXPECT_EQ(m.wrapjumps, 5);

  // Where no sample can have wrapped, the jumps are not counted.
  voxtool::Meter peakonly;
  peakonly.countjumps = false;
  peakonly.add(a.data(), a.size());
  EXPECT_EQ(peakonly.peak, 32768);
  EXPECT_EQ(peakonly.wrapjumps, 0);
}

// The peak wherever the loudest sample lies: in any lane of any group of a
// block, or in the samples after the last whole block; on either side of 0.
TEST(Meter, PeakInEveryPlace) {
  for (const int16_t loud : {int16_t{32767}, int16_t{-32768}, int16_t{-101}, int16_t{101}}) {
    for (size_t at = 0; at < 200; ++at) {
      std::vector<int16_t> s(200);
      for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i % 2 == 0 ? 100 : -100);
      s[at] = loud;
      voxtool::Meter m;
      m.countjumps = false;
      m.add(s.data(), s.size());
      EXPECT_EQ(m.peak, loud < 0 ? -int{loud} : int{loud}) << "loudest " << loud << " at " << at;
    }
  }
}
