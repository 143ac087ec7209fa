// SPDX-License-Identifier: MIT
#include "render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>

#define VOX_DYNAMIC
#include "blockvox.h"
#include "captions.h"
#include "checks.h"
#include "fileio.h"
#include "inputs.h"
#include "player.h"
#include "progress.h"
#include "scoretext.h"
#include "voxdefs.h"
#include "wavfile.h"

namespace voxtool {

namespace {

// A phrase is rendered in one call into room for one sample more than the
// longest phrase: a phrase that filled the buffer exactly would leave its
// end of phrase to a call of its own.
constexpr int64_t kMaxBuffer = 0x3FFFFFFF;

// The checks every render makes of its files before the engine reads them.
void checkinputs(const PlayOptions& o, const char* scorerole, const std::string& score,
                 std::vector<std::string>& warnings) {
  if (!score.empty()) notext(score, scorerole);
  notext(o.bank, "a bank file");
  checkbanklayout(o.bank, o.layout);
  const std::string bg = backgroundproblem(o.background, o.rate);
  if (bg.empty()) return;
  if (!o.force) throw Error(bg);
  warnings.push_back(bg.substr(0, bg.find("; convert it")) + " (played anyway: --force)");
}

// The audio output and, when asked for, the captions, written together.
struct Outputs {
  Output audio;
  std::unique_ptr<Output> captions;
  explicit Outputs(const std::string& out, const std::string& caps) : audio(out) {
    if (!caps.empty()) captions = std::make_unique<Output>(caps);
  }
};

// The outputs a render may not use: binary audio on a terminal, one file for
// both the audio and the captions.
void checkoutputs(const std::string& out, const std::string& caps) {
  if (out == "-" && ::isatty(STDOUT_FILENO) == 1)
    throw Error("-o -: standard output is a terminal; redirect it to a file or a program, or name a file");
  if (!caps.empty() && sameoutput(out, caps))
    throw Error(caps + ": the captions would overwrite the audio output " + out + "; give them a name of their own");
}

// Memory that starts on a page, for the samples that go to the file: the
// system copies them into its pages fastest when both sides line up (on
// this machine's processors, a 16-byte offset made the writes of a
// ten-minute render take 0.8 ms more).
template <class T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t kPage{4096};
  PageAligned() = default;
  template <class U>
  explicit PageAligned(const PageAligned<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
  void deallocate(T* p, size_t n) { ::operator delete(p, n * sizeof(T), kPage); }
  friend bool operator==(const PageAligned&, const PageAligned&) { return true; }
};

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// What the score's stream holds that must be settled before playing it.
void checkscore(const ScoreOptions& o, const Walk& w, const int32_t* tblsize, Summary& s) {
  PitchCheck pitch;
  pitch.tenths = !o.dry;
  pitch.rate = o.rate;
  if (o.transden != 0 && o.transnum != o.transden) pitch.ratio = static_cast<double>(o.transnum) / o.transden;
  for (const NoteAt& n : w.notes) {
    const std::string where = o.score + ": phrase " + std::to_string(n.phrase) + ", ";
    checkset(where, n, tblsize, o.layout);
    pitch.add(where, n);
  }
  pitch.warnings(o.score, false, s.warnings);
  if (w.unplayed > 0)
    s.warnings.push_back(o.score + ": " + std::to_string(w.unplayed) +
                         " samples after the last end of phrase are not played");
  echowarnings(o.echo, s.warnings);
  if (w.longest() + 1 > kMaxBuffer) throw Error(o.score + ": a phrase is too long to render in one call");
}

void writecaptions(const ScoreOptions& o, const Player& p, const Walk& w, Output& out, Summary& s) {
  const bool srt = o.captionformat == "srt" ||
                   (o.captionformat.empty() && o.captions.size() >= 4 &&
                    o.captions.compare(o.captions.size() - 4, 4, ".srt") == 0);
  const auto caps = captionsof(p.captext(), p.cappos(), w.eventat, s.samples);
  s.captions = static_cast<int64_t>(caps.size());
  const std::string text = captionfile(caps, o.rate, srt);
  out.write(text.data(), text.size());
}

// Where each phrase goes once rendered: the WAV, the meter, the progress
// line and the counts of the summary, in one pass over the samples. The
// phrases are rendered one after another into one buffer, sized once, and
// written when it is full: a write of a megabyte costs the system far less
// than many small ones. Each call still gets room for the longest phrase
// and one sample more, so the renderers do exactly what they would do with
// a buffer of their own.
//
// Every write but the last ends on a multiple of kAlign bytes in the file,
// what it leaves staying for the next: after the 44-byte header, writes
// would otherwise start and end inside a page, which the page cache takes
// in smaller pieces (on ext4, a ten-minute render took 0.7 ms less of 51).
class Sink {
 public:
  Sink(Output& out, int64_t samples, int64_t phrases, int64_t longest, const PlayOptions& o, Summary& s)
      : wav_(out, samples, o.rate),
        progress_(o.progress, phrases, o.rate),
        s_(s),
        span_(longest + 1),
        buf_(static_cast<size_t>(std::max<int64_t>(span_, kBatch) + kAlign / 2)) {
    meter_.countjumps = s.canwrap;
    out.reserve(kWavHeader + 2 * samples);
  }
  // Where the next phrase goes, and its room.
  int16_t* room() { return buf_.data() + filled_; }
  int64_t span() const { return span_; }
  // The next phrase, of n samples, has been rendered at room().
  void phrase(int32_t n) {
    meter_.add(room(), static_cast<size_t>(n));
    filled_ += n;
    ++s_.phrases;
    s_.samples += n;
    progress_.update(s_.phrases, s_.samples);
    if (filled_ + span_ > static_cast<int64_t>(buf_.size())) flush(false);
  }
  void finish() {
    flush(true);
    wav_.finish();
  }
  // The figures and warnings of the samples, once every output is complete.
  void summarise(std::chrono::steady_clock::time_point t0) {
    s_.peak = meter_.peak;
    s_.wrapjumps = meter_.wrapjumps;
    resultwarnings(meter_, s_.canwrap, s_.samples, s_.warnings);
    s_.seconds = since(t0);
  }

 private:
  static constexpr int64_t kBatch = int64_t{1} << 19;  // samples: a megabyte
  static constexpr int64_t kAlign = int64_t{1} << 16;  // bytes
  // Writes the buffer up to the last place where the file reaches a
  // multiple of kAlign (all of it when last), and moves the rest, less than
  // kAlign / 2 samples, to its start.
  void flush(bool last) {
    const int64_t end = kWavHeader + 2 * (written_ + filled_);
    const int64_t n = last ? filled_ : filled_ - end % kAlign / 2;
    wav_.write(buf_.data(), static_cast<size_t>(n));
    std::copy(buf_.begin() + n, buf_.begin() + filled_, buf_.begin());
    written_ += n;
    filled_ -= n;
  }
  WavWriter wav_;
  Meter meter_;
  Progress progress_;
  Summary& s_;
  int64_t span_;
  std::vector<int16_t, PageAligned<int16_t>> buf_;
  int64_t filled_ = 0;   // samples in buf_
  int64_t written_ = 0;  // samples in the file
};

}  // namespace

std::string Summary::text() const {
  char dur[32], took[32];
  std::snprintf(dur, sizeof dur, "%.3f", rate > 0 ? static_cast<double>(samples) / rate : 0.0);
  std::snprintf(took, sizeof took, "%.3f", seconds);
  std::string o = "phrases " + std::to_string(phrases) + ", duration " + dur + " s (" + std::to_string(samples) +
                  " samples at " + std::to_string(rate) + " Hz)";
  if (captions > 0) o += ", captions " + std::to_string(captions);
  o += "\npeak " + std::to_string(peak) + ", wrapped samples: ";
  o += canwrap ? "unknown, " + std::to_string(wrapjumps) + " jumps over half the 16-bit range"
               : "none (every value is a weighted mean of 16-bit values)";
  return o + "\ntime " + took + " s\n";
}

Summary renderscore(const ScoreOptions& o) {
  const auto t0 = std::chrono::steady_clock::now();
  Summary s;
  s.rate = o.rate;
  checkoutputs(o.output, o.captions);
  checkinputs(o, "a score file", o.score, s.warnings);
  const LibKind kind = o.dry ? LibKind::dryvox : LibKind::scorevox;
  Player player(kind, o.lib);
  player.loadscore(o);
  const Walk w = walkstream(player.tdata(), VOX_STREAM_SIZE, o.rate, false);
  checkscore(o, w, player.tblsize(), s);
  s.canwrap = canwrap(o, (o.transnum < 0) != (o.transden < 0) && o.transnum != o.transden);

  Outputs out(o.output, o.captions);
  Sink sink(out.audio, w.total(), static_cast<int64_t>(w.phrases.size()), w.longest(), o, s);
  for (size_t k = 0; k < w.phrases.size(); ++k) {
    const int32_t r = player.phrase(k == 0, sink.room(), sink.span(), o);
    if (r < 0) throw Error(rendererror(kind, r, o.score + ": phrase " + std::to_string(k + 1)));
    if (r != w.phrases[k])
      throw Error(o.score + ": phrase " + std::to_string(k + 1) + " gave " + std::to_string(r) + " samples, not the " +
                  std::to_string(w.phrases[k]) + " its events say");
    sink.phrase(r);
  }
  sink.finish();
  if (out.captions) writecaptions(o, player, w, *out.captions, s);
  out.audio.commit();
  if (out.captions) out.captions->commit();
  sink.summarise(t0);
  return s;
}

namespace {

// A text of blocks read line by line, so that its length costs no memory.
class BlockReader {
 public:
  explicit BlockReader(const std::string& path) : in_(path), compiler_(path) {
    if (!in_) throw Error(path + ": cannot open");
  }
  // The next block and its line; false at the end of the file.
  bool next(std::vector<int16_t>& words, int& line) {
    std::string text;
    while (std::getline(in_, text)) {
      words = compiler_.line(text, ++line_);
      if (words.empty()) continue;
      line = line_;
      return true;
    }
    return false;
  }

 private:
  std::ifstream in_;
  BlockCompiler compiler_;
  int line_ = 0;
};

// What a first pass over the blocks settles: every block's length, and the
// block that ends the score, if one does.
struct BlockPlan {
  int64_t blocks = 0;   // blocks played (each gives one phrase)
  int64_t total = 0;    // their samples
  int64_t longest = 0;  // the longest block
  bool negative = false;
};

Walk walkblock(const std::vector<int16_t>& words, int32_t rate) {
  const std::vector<int32_t> wide(words.begin(), words.end());
  return walkstream(wide.data(), wide.size(), rate, true);
}

BlockPlan planblocks(const BlockOptions& o, const int32_t* tblsize, Summary& s) {
  BlockPlan plan;
  PitchCheck pitch;
  pitch.rate = o.rate;
  BlockReader in(o.blocks);
  std::vector<int16_t> words;
  int line = 0;
  while (in.next(words, line)) {
    const Walk w = walkblock(words, o.rate);
    const std::string where = o.blocks + ":" + std::to_string(line) + ": ";
    for (const NoteAt& n : w.notes) {
      checkset(where, n, tblsize, o.layout);
      pitch.add(where, n);
      for (int32_t p : n.pitches) plan.negative = plan.negative || p < 0;
    }
    if (w.ended) {
      if (w.unplayed > 0)
        s.warnings.push_back(where + std::to_string(w.unplayed) + " samples before the end of score are not played");
      std::vector<int16_t> rest;
      int later = line;
      if (in.next(rest, later))
        s.warnings.push_back(where + "the end of score stops play; the blocks after it are not played");
      break;
    }
    const int64_t len = w.phrases.empty() ? w.unplayed : w.phrases.front();
    plan.total += len;
    plan.longest = std::max(plan.longest, len);
    ++plan.blocks;
  }
  pitch.warnings(o.blocks, true, s.warnings);
  echowarnings(o.echo, s.warnings);
  if (plan.longest + 1 > kMaxBuffer) throw Error(o.blocks + ": a block is too long to render in one call");
  return plan;
}

}  // namespace

Summary renderblocks(const BlockOptions& o) {
  const auto t0 = std::chrono::steady_clock::now();
  Summary s;
  s.rate = o.rate;
  checkoutputs(o.output, "");
  if (o.trace == BLOCKVOX_EARLY_END_TRACE)
    throw Error("--trace " + std::to_string(o.trace) + ": blockvox ends every block at its first event with it");
  checkistext(o.blocks, "a text of blocks");
  checkinputs(o, "", "", s.warnings);
  Player player(LibKind::blockvox, o.lib);
  player.loadbank(o);
  const BlockPlan plan = planblocks(o, player.tblsize(), s);
  s.canwrap = canwrap(o, plan.negative);

  Output out(o.output);
  Sink sink(out, plan.total, plan.blocks, plan.longest, o, s);
  BlockReader in(o.blocks);
  std::vector<int16_t> words;
  int line = 0;
  while (s.phrases < plan.blocks && in.next(words, line)) {
    const int32_t r = player.block(words.data(), sink.room(), sink.span(), o);
    if (r < 0) throw Error(rendererror(LibKind::blockvox, r, o.blocks + ":" + std::to_string(line)));
    sink.phrase(r);
  }
  sink.finish();
  out.commit();
  sink.summarise(t0);
  return s;
}

}  // namespace voxtool
