// SPDX-License-Identifier: MIT
// The text module: the text library's score, blocks and bank parsers, its
// stream walk, its caption files and the playing options' values, for the
// page. Each call leaves its result in
// one place (bytes, numbers and an error text) that the page reads before the
// next call; the page never frees anything it did not allocate.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include <cstring>
#include <string_view>

#include "banktext.h"
#include "captions.h"
#include "optionvalues.h"
#include "scoretext.h"
#include "stream.h"
#include "wavcheck.h"

namespace {

struct Result {
  voxtool::Bytes bytes;
  std::vector<int32_t> ints;
  std::string error;
  voxtool::Bank bank;
};
Result out;
// The last walk and the captions placed by it outlive the calls after them.
voxtool::Walk walked;
std::vector<voxtool::Caption> captioned;

int32_t int32of(int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

// Runs one parse; an error comes back as the tool's own message
// ("score.vxs:4: ...").
template <class F>
int32_t attempt(F&& parse) {
  out = Result{};
  try {
    parse();
  } catch (const std::exception& e) {
    out.error = e.what();
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const unsigned char* textbytes() { return out.bytes.data(); }
EMSCRIPTEN_KEEPALIVE int32_t textsize() { return static_cast<int32_t>(out.bytes.size()); }
EMSCRIPTEN_KEEPALIVE const int32_t* textints() { return out.ints.data(); }
EMSCRIPTEN_KEEPALIVE int32_t textcount() { return static_cast<int32_t>(out.ints.size()); }
EMSCRIPTEN_KEEPALIVE const char* texterror() { return out.error.c_str(); }

// Score text to the binary score file, as `vox score compile` writes it.
EMSCRIPTEN_KEEPALIVE int32_t textscore(const char* text, const char* name) {
  return attempt([&] { out.bytes = voxtool::compilescore(text, name); });
}

// Blocks text to blockvox blocks: the words of every block one after the
// other in bytes (little-endian 16-bit), and in ints the number of blocks,
// then for each its word count and its line.
EMSCRIPTEN_KEEPALIVE int32_t textblocks(const char* text, const char* name) {
  return attempt([&] {
    std::vector<int> lines;
    const auto blocks = voxtool::compileblocks(text, name, &lines);
    out.ints.push_back(static_cast<int32_t>(blocks.size()));
    for (size_t b = 0; b < blocks.size(); ++b) {
      out.ints.push_back(static_cast<int32_t>(blocks[b].size()));
      out.ints.push_back(lines[b]);
      for (int16_t w : blocks[b]) {
        const auto u = static_cast<uint16_t>(w);
        out.bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        out.bytes.push_back(static_cast<unsigned char>(u >> 8));
      }
    }
  });
}

// Bank text to the bank file, as `vox bank build` writes it; ints: the
// stage count, the number of sets, then each set's table size. The tables
// themselves come from texttable.
EMSCRIPTEN_KEEPALIVE int32_t textbank(const char* text, const char* name) {
  return attempt([&] {
    out.bank = voxtool::parsebank(text, name);
    out.bytes = voxtool::encodebank(out.bank);
    out.ints.push_back(out.bank.stages);
    out.ints.push_back(static_cast<int32_t>(out.bank.sets.size()));
    for (const auto& set : out.bank.sets)
      out.ints.push_back(set.empty() ? 0 : static_cast<int32_t>(set.front().size()));
  });
}

// One stage table of the last bank parsed (null when there is none).
EMSCRIPTEN_KEEPALIVE const int16_t* texttable(int32_t set, int32_t stage) {
  const auto& sets = out.bank.sets;
  if (set < 0 || static_cast<size_t>(set) >= sets.size()) return nullptr;
  const auto& stages = sets[static_cast<size_t>(set)];
  if (stage < 0 || static_cast<size_t>(stage) >= stages.size() || stages[static_cast<size_t>(stage)].empty())
    return nullptr;
  return stages[static_cast<size_t>(stage)].data();
}

// What playing a stream gives, as vox works it out: ints holds the number of
// whole phrases, each phrase's samples, the samples after the last end of
// phrase, and 1 when an end of score was met. `block`: the words of a
// blockvox block.
EMSCRIPTEN_KEEPALIVE int32_t textwalk(const int32_t* words, int32_t count, int32_t rate, int32_t block) {
  return attempt([&] {
    walked = voxtool::walkstream(words, static_cast<size_t>(count), rate, block != 0);
    out.ints.push_back(static_cast<int32_t>(walked.phrases.size()));
    for (int64_t p : walked.phrases) out.ints.push_back(int32of(p));
    out.ints.push_back(int32of(walked.unplayed));
    out.ints.push_back(walked.ended ? 1 : 0);
  });
}

// The captions of a loaded score, placed by the last walk, as vox places
// them: ints holds their number, then for each its first sample, the sample
// after its last and the bytes of its text; bytes holds the texts one after
// the other.
EMSCRIPTEN_KEEPALIVE int32_t textcaptions(const char* captext, int32_t textlen, const int32_t* cappos,
                                          int32_t poscount, double total) {
  return attempt([&] {
    captioned = voxtool::captionsof(std::vector<char>(captext, captext + textlen),
                                    std::vector<int32_t>(cappos, cappos + poscount), walked.eventat,
                                    static_cast<int64_t>(total));
    out.ints.push_back(static_cast<int32_t>(captioned.size()));
    for (const auto& c : captioned) {
      out.ints.insert(out.ints.end(), {int32of(c.start), int32of(c.end), static_cast<int32_t>(c.text.size())});
      out.bytes.insert(out.bytes.end(), c.text.begin(), c.text.end());
    }
  });
}

// The caption file of the last captions, WebVTT or SubRip, as vox writes it.
EMSCRIPTEN_KEEPALIVE int32_t textcaptionfile(int32_t rate, int32_t srt) {
  return attempt([&] {
    const std::string file = voxtool::captionfile(captioned, rate, srt != 0);
    out.bytes.assign(file.begin(), file.end());
  });
}

// The whole-number value of a playing option ("rate", "weight", "envelope",
// "layout" or "trace") in its range; ints: the value. The error is the
// problem alone ("'abc' is not a whole number in 100..192000").
EMSCRIPTEN_KEEPALIVE int32_t textoption(const char* option, const char* text) {
  return attempt([&] {
    const std::string_view o(option);
    const voxtool::Range r = o == "rate"       ? voxtool::kRateRange
                             : o == "weight"   ? voxtool::kWeightRange
                             : o == "envelope" ? voxtool::kEnvelopeRange
                             : o == "layout"   ? voxtool::kLayoutRange
                                               : voxtool::kTraceRange;
    out.ints.push_back(voxtool::wholein(text, r));
  });
}

// A transposition ratio ("3/2", or "3" over 1); ints: numerator, denominator.
EMSCRIPTEN_KEEPALIVE int32_t textratio(const char* text) {
  return attempt([&] {
    const voxtool::Ratio r = voxtool::ratio(text);
    out.ints.insert(out.ints.end(), {r.num, r.den});
  });
}

// Echo taps from a comma-separated list of delay:gain pairs within a tail of
// `tail` samples; ints: the delays, bytes: the gains as 32-bit floats.
EMSCRIPTEN_KEEPALIVE int32_t texttaps(const char* text, int32_t tail) {
  return attempt([&] {
    for (const voxtool::Tap& t : voxtool::tapslist(text, tail)) {
      out.ints.push_back(t.delay);
      unsigned char gain[sizeof t.gain];
      std::memcpy(gain, &t.gain, sizeof gain);
      out.bytes.insert(out.bytes.end(), gain, gain + sizeof gain);
    }
  });
}

// Whether a background's bytes are what the loaders read at `rate`, as vox
// checks its file: ints holds the kind (0 canonical, 1 not a WAV, 2 another
// sample format, 3 extra chunks, 4 another rate) and the header's rate; the
// error text is the reason for kinds 3 and 4.
EMSCRIPTEN_KEEPALIVE int32_t textwav(const unsigned char* head, int32_t headlen, double size, int32_t rate) {
  return attempt([&] {
    const voxtool::WavCheck c =
        voxtool::checkwav(voxtool::Bytes(head, head + headlen), static_cast<int64_t>(size), rate, "Rate");
    out.ints.insert(out.ints.end(), {static_cast<int32_t>(c.kind), int32of(c.filerate)});
    out.error = c.problem;
  });
}
}
