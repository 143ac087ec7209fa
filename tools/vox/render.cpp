// SPDX-License-Identifier: MIT
#include "render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>

#define VOX_DYNAMIC
#include "blockvox.h"
#include "fileio.h"
#include "play.h"
#include "progress.h"
#include "wavfile.h"

namespace voxtool {

namespace {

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

void writecaptions(const ScoreOptions& o, const ScorePlay& play, Output& out, Summary& s) {
  const bool srt = o.captionformat == "srt" ||
                   (o.captionformat.empty() && o.captions.size() >= 4 &&
                    o.captions.compare(o.captions.size() - 4, 4, ".srt") == 0);
  const auto caps = play.captions();
  s.captions = static_cast<int64_t>(caps.size());
  int64_t latin = 0;
  for (const Caption& c : caps) latin += isutf8(c.text) ? 0 : 1;
  if (latin > 0)
    s.warnings.push_back(o.score + ": " + std::to_string(latin) + " caption" + (latin == 1 ? " holds" : "s hold") +
                         " bytes that are not UTF-8 (Latin-1, perhaps), shown as U+FFFD in " + o.captions +
                         "; write the caption texts in UTF-8");
  if (const int64_t late = play.captionsafterend(); late > 0)
    s.warnings.push_back(o.score + ": " + std::to_string(late) + " caption" + (late == 1 ? "" : "s") +
                         " after the last end of phrase, where no audio is, " + (late == 1 ? "is" : "are") +
                         " not written to " + o.captions);
  const std::string text = captionfile(caps, o.rate, srt);
  out.write(text.data(), text.size());
}

// Where each phrase goes once rendered: the WAV, the progress line and the
// counts of the summary, in one pass over the samples. The
// phrases are rendered one after another into one buffer, sized once, and
// written when it is full: a write of a megabyte costs the system far less
// than many small ones. Each call still gets room for the longest phrase
// and one sample more, so the renderers do exactly what they would do with
// a buffer of their own.
//
// Every write but the last ends on a multiple of kAlign bytes in the file,
// what it leaves staying for the next: after the header, writes
// would otherwise start and end inside a page, which the page cache takes
// in smaller pieces (on ext4, a ten-minute render took 0.7 ms less of 51).
class Sink {
 public:
  Sink(Output& out, int64_t samples, int64_t phrases, int64_t span, const PlayOptions& o, Summary& s)
      : wav_(out, samples, o.rate),
        progress_(o.progress, phrases, o.rate),
        s_(s),
        span_(span),
        buf_(static_cast<size_t>(std::max<int64_t>(span_, kBatch) + kAlign / 2)) {
    out.reserve(wav_.headersize() + 2 * samples);
  }
  // Where the next phrase goes, and its room.
  int16_t* room() { return buf_.data() + filled_; }
  int64_t span() const { return span_; }
  // The next phrase, of n samples, has been rendered at room().
  void phrase(int32_t n) {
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

 private:
  static constexpr int64_t kBatch = int64_t{1} << 19;  // samples: a megabyte
  static constexpr int64_t kAlign = int64_t{1} << 16;  // bytes
  // Writes the buffer up to the last place where the file reaches a
  // multiple of kAlign (all of it when last), and moves the rest, less than
  // kAlign / 2 samples, to its start.
  void flush(bool last) {
    const int64_t end = wav_.headersize() + 2 * (written_ + filled_);
    const int64_t n = last ? filled_ : filled_ - end % kAlign / 2;
    wav_.write(buf_.data(), static_cast<size_t>(n));
    std::copy(buf_.begin() + n, buf_.begin() + filled_, buf_.begin());
    written_ += n;
    filled_ -= n;
  }
  WavWriter wav_;
  Progress progress_;
  Summary& s_;
  int64_t span_;
  std::vector<int16_t, PageAligned<int16_t>> buf_;
  int64_t filled_ = 0;   // samples in buf_
  int64_t written_ = 0;  // samples in the file
};

// The figures and warnings of the samples, once every output is complete.
template <class Play>
void summarise(const Play& play, Summary& s, std::chrono::steady_clock::time_point t0) {
  s.peak = play.meter().peak;
  s.wrapjumps = play.meter().wrapjumps;
  play.resultwarnings(s.warnings);
  s.seconds = since(t0);
}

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
  ScorePlay play(o, s.warnings);
  s.canwrap = play.canwrap();

  Outputs out(o.output, o.captions);
  Sink sink(out.audio, play.total(), play.phrases(), play.span(), o, s);
  while (!play.done()) sink.phrase(play.next(sink.room(), sink.span()));
  sink.finish();
  if (out.captions) writecaptions(o, play, *out.captions, s);
  out.audio.commit();
  if (out.captions) out.captions->commit();
  summarise(play, s, t0);
  return s;
}

Summary renderblocks(const BlockOptions& o) {
  const auto t0 = std::chrono::steady_clock::now();
  Summary s;
  s.rate = o.rate;
  checkoutputs(o.output, "");
  if (o.trace == BLOCKVOX_EARLY_END_TRACE)
    throw UsageError("--trace " + std::to_string(o.trace) + ": blockvox ends every block at its first event with it");
  BlockPlay play(o, textblocks(o.blocks), s.warnings);
  s.canwrap = play.canwrap();

  Output out(o.output);
  Sink sink(out, play.total(), play.phrases(), play.span(), o, s);
  while (!play.done()) sink.phrase(play.next(sink.room(), sink.span()));
  sink.finish();
  out.commit();
  summarise(play, s, t0);
  return s;
}

}  // namespace voxtool
