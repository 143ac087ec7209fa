// SPDX-License-Identifier: MIT
#include "play.h"

#include <algorithm>
#include <fstream>

#define VOX_DYNAMIC
#include "blockvox.h"
#include "fileio.h"
#include "inputs.h"
#include "scoretext.h"
#include "voxdefs.h"

namespace voxtool {

namespace {

// The checks every render makes of its files before the engine reads them.
void checkinputs(const PlayOptions& o, const char* scorerole, const std::string& score,
                 std::vector<std::string>& warnings) {
  // Block renders pass an empty score, since they have no score file.
  if (!score.empty()) notext(score, scorerole);
  notext(o.bank, "a bank file");
  // The layout check runs after notext, so a bank given as text gets the text message rather than
  // a length mismatch.
  checkbanklayout(o.bank, o.layout);
  const std::string bg = backgroundproblem(o.background, o.rate);
  if (bg.empty()) return;
  if (!o.force) throw Error(bg);
  // The warning keeps the message up to its conversion advice. A message without "; convert it",
  // such as the text case, makes find return npos, and substr then keeps it whole.
  warnings.push_back(bg.substr(0, bg.find("; convert it")) + " (played anyway: --force)");
}

// What the score's stream holds that must be settled before playing it.
void checkscore(const ScoreOptions& o, const Walk& w, const int32_t* tblsize, std::vector<std::string>& warnings) {
  PitchCheck pitch;
  pitch.tenths = !o.dry;
  pitch.rate = o.rate;
  // The ratio is set only when the transposition changes pitch: a zero denominator or num == den
  // leaves PitchCheck's default.
  if (o.transden != 0 && o.transnum != o.transden) pitch.ratio = static_cast<double>(o.transnum) / o.transden;
  for (const NoteAt& n : w.notes) {
    const std::string where = o.score + ": phrase " + std::to_string(n.phrase) + ", ";
    checkset(where, n, tblsize, o.layout);
    pitch.add(where, n);
  }
  pitch.warnings(o.score, false, warnings);
  // This warns when the signs differ and the numerator is nonzero, as with -3/2.
  if ((o.transnum < 0) != (o.transden < 0) && o.transnum != 0)
    warnings.push_back("--transpose " + std::to_string(o.transnum) + "/" + std::to_string(o.transden) +
                       ": a negative ratio makes every pitch negative, which is no frequency; samples can wrap " +
                       "around 16 bits");
  if (w.unplayed > 0)
    warnings.push_back(o.score + ": " + std::to_string(w.unplayed) + " samples after the last end of phrase are not played");
  echowarnings(o.echo, warnings);
  // The +1 is the extra sample each renderer call needs beyond its phrase (see kMaxBuffer).
  if (w.longest() + 1 > kMaxBuffer) throw Error(o.score + ": a phrase is too long to render in one call");
}

// The library a render plays through, once its inputs have passed the checks.
LibKind checked(const ScoreOptions& o, std::vector<std::string>& warnings) {
  // This runs from kind_'s initializer, which precedes player_ in declaration order. The files are
  // therefore checked before the library is loaded or reads them.
  checkinputs(o, "a score file", o.score, warnings);
  return o.dry ? LibKind::dryvox : LibKind::scorevox;
}
LibKind checked(const PlayOptions& o, std::vector<std::string>& warnings) {
  checkinputs(o, "", "", warnings);
  return LibKind::blockvox;
}

// Clamping keeps room * 2 bytes within the renderer's 32-bit byte count: 0x3FFFFFFF * 2 =
// 0x7FFFFFFE.
int64_t room32(int64_t room) { return std::min(room, kMaxBuffer); }

}  // namespace

ScorePlay::ScorePlay(const ScoreOptions& o, std::vector<std::string>& warnings)
    : o_(o), kind_(checked(o, warnings)), player_(kind_, o.lib) {
  player_.loadscore(o_);
  // The walk reads the stream the loader left in the library's tdata export and predicts each
  // phrase's length and each event's sample position.
  walk_ = walkstream(player_.tdata(), VOX_STREAM_SIZE, o_.rate, false);
  checkscore(o_, walk_, player_.tblsize(), warnings);
  // The second argument is true when the transposition ratio is negative, that is, when numerator
  // and denominator differ in sign.
  canwrap_ = voxtool::canwrap(o_, (o_.transnum < 0) != (o_.transden < 0) && o_.transnum != o_.transden);
  meter_.countjumps = canwrap_;
}

int32_t ScorePlay::next(int16_t* buf, int64_t room) {
  const int64_t k = next_;
  // Only the first call passes first = true, which the Player turns into the engine's restart
  // flag.
  const int32_t r = player_.phrase(k == 0, buf, room32(room), o_);
  const std::string where = o_.score + ": phrase " + std::to_string(k + 1);
  if (r < 0) throw EngineError(kind_, false, r, rendererror(kind_, r, where));
  // The engine's count must equal the walk's prediction, because total(), span() and the caption
  // times all rest on those predictions.
  if (r != walk_.phrases[static_cast<size_t>(k)])
    throw Error(where + " gave " + std::to_string(r) + " samples, not the " +
                std::to_string(walk_.phrases[static_cast<size_t>(k)]) + " its events say");
  meter_.add(buf, static_cast<size_t>(r));
  played_ += r;
  ++next_;
  return r;
}

std::vector<Caption> ScorePlay::captions() const {
  // played_ bounds the caption times to the samples actually rendered.
  return captionsof(player_.captext(), player_.cappos(), walk_.eventat, played_);
}

int64_t ScorePlay::captionsafterend() const {
  int64_t n = 0;
  for (int32_t pos : player_.cappos()) {
    // cappos is filled with -1 before loading, so the first negative entry ends the captions.
    if (pos < 0) break;
    const auto at = walk_.eventat.find(pos);
    // A caption counts when its position is no event the walk saw, or when it falls at or after
    // the last played sample.
    n += at == walk_.eventat.end() || at->second >= played_ ? 1 : 0;
  }
  return n;
}

// An empty result is the silent result that the meter cannot see.
void emptywarning(int64_t samples, const char* what, std::vector<std::string>& warnings) {
  // This fires only when the sample count is exactly 0.
  if (samples == 0) warnings.push_back(std::string("the result is empty: ") + what);
}

void ScorePlay::resultwarnings(std::vector<std::string>& warnings) const {
  voxtool::resultwarnings(meter_, canwrap_, played_, warnings);
  emptywarning(played_, "no phrase of the score plays a sample", warnings);
}

namespace {

class TextBlocks : public BlockSource {
 public:
  explicit TextBlocks(std::string path) : path_(std::move(path)) {
    // The binary check comes first, so a compiled score or bank gets that message instead of a
    // compile error.
    checkistext(path_, "a text of blocks");
    rewind();
  }
  const std::string& name() const override { return path_; }
  void rewind() override {
    in_ = std::make_unique<std::ifstream>(path_);
    if (!*in_) throw Error(path_ + ": cannot open");
    compiler_ = std::make_unique<BlockCompiler>(path_);
    line_ = 0;
  }
  bool next(std::vector<int16_t>& words, std::string& where) override {
    std::string text;
    while (std::getline(*in_, text)) {
      // A byte-order mark can only lead the first line.
      if (line_ == 0) dropbom(text);
      words = compiler_->line(text, ++line_);
      // Lines that compile to no words are skipped, but they are still counted, so `where` names
      // the true line.
      if (words.empty()) continue;
      where = path_ + ":" + std::to_string(line_);
      return true;
    }
    return false;
  }

 private:
  std::string path_;
  std::unique_ptr<std::ifstream> in_;
  std::unique_ptr<BlockCompiler> compiler_;
  int line_ = 0;
};

class WordBlocks : public BlockSource {
 public:
  WordBlocks(std::vector<std::vector<int16_t>> blocks, std::string name)
      : blocks_(std::move(blocks)), name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  void rewind() override { at_ = 0; }
  bool next(std::vector<int16_t>& words, std::string& where) override {
    if (at_ >= blocks_.size()) return false;
    // at_ is advanced before `where` is built, so blocks are numbered from 1.
    words = blocks_[at_++];
    where = name_ + ", block " + std::to_string(at_);
    return true;
  }

 private:
  std::vector<std::vector<int16_t>> blocks_;
  std::string name_;
  size_t at_ = 0;
};

Walk walkblock(const std::vector<int16_t>& words, int32_t rate) {
  // The words are widened because walkstream reads 32-bit entries. The true argument selects block
  // form.
  const std::vector<int32_t> wide(words.begin(), words.end());
  return walkstream(wide.data(), wide.size(), rate, true);
}

}  // namespace

std::unique_ptr<BlockSource> textblocks(const std::string& path) { return std::make_unique<TextBlocks>(path); }

std::unique_ptr<BlockSource> wordblocks(std::vector<std::vector<int16_t>> blocks, std::string name) {
  return std::make_unique<WordBlocks>(std::move(blocks), std::move(name));
}

BlockPlay::BlockPlay(const PlayOptions& o, std::unique_ptr<BlockSource> source, std::vector<std::string>& warnings)
    : o_(o), source_(std::move(source)), player_(checked(o, warnings), o.lib) {
  player_.loadbank(o_);
  plan(warnings);
  // plan() consumed the source, so it is rewound for next() to read again from the first block.
  source_->rewind();
  // canwrap_ was set at the end of plan().
  meter_.countjumps = canwrap_;
}

// Every block's length, and the block that ends the score, if one does.
void BlockPlay::plan(std::vector<std::string>& warnings) {
  PitchCheck pitch;
  pitch.rate = o_.rate;
  int64_t negative = 0;  // pitches below 0
  std::string where;
  while (source_->next(words_, where)) {
    const Walk w = walkblock(words_, o_.rate);
    where += ": ";
    if (w.negativerests > 0)
      warnings.push_back(where + std::to_string(w.negativerests) + " rest" + (w.negativerests == 1 ? " has" : "s have") +
                         " a negative duration, which lasts no time");
    for (const NoteAt& n : w.notes) {
      checkset(where, n, player_.tblsize(), o_.layout);
      pitch.add(where, n);
      for (int32_t p : n.pitches) negative += p < 0 ? 1 : 0;
    }
    // The block that ends the score adds nothing to blocks_ or total_. done() therefore turns true
    // before it, and next() never plays it.
    if (w.ended) {
      if (w.unplayed > 0)
        warnings.push_back(where + std::to_string(w.unplayed) + " samples before the end of score are not played");
      std::string later;
      // One more block is read only to learn whether any block follows the end of score.
      if (source_->next(words_, later))
        warnings.push_back(where + "the end of score stops play; the blocks after it are not played");
      break;
    }
    // A block's length is its first phrase, or, when it has no end of phrase, the samples it
    // leaves unplayed.
    const int64_t len = w.phrases.empty() ? w.unplayed : w.phrases.front();
    total_ += len;
    longest_ = std::max(longest_, len);
    ++blocks_;
  }
  pitch.warnings(source_->name(), true, warnings);
  if (negative > 0)
    warnings.push_back(source_->name() + ": " + std::to_string(negative) + " pitch" + (negative == 1 ? " is" : "es are") +
                       " negative, which is no frequency; samples can wrap around 16 bits");
  echowarnings(o_.echo, warnings);
  if (longest_ + 1 > kMaxBuffer) throw Error(source_->name() + ": a block is too long to render in one call");
  canwrap_ = voxtool::canwrap(o_, negative > 0);
}

int32_t BlockPlay::next(int16_t* buf, int64_t room) {
  std::string where;
  // The second reading gave fewer blocks than plan() counted on the first.
  if (!source_->next(words_, where)) throw Error("the blocks ended before the " + std::to_string(blocks_) + " planned");
  const int32_t r = player_.block(words_.data(), buf, room32(room), o_);
  if (r < 0) throw EngineError(LibKind::blockvox, false, r, rendererror(LibKind::blockvox, r, where));
  meter_.add(buf, static_cast<size_t>(r));
  samples_ += r;
  ++played_;
  return r;
}

void BlockPlay::resultwarnings(std::vector<std::string>& warnings) const {
  voxtool::resultwarnings(meter_, canwrap_, samples_, warnings);
  // played_ tells an empty source apart from blocks that all rendered nothing.
  emptywarning(samples_, played_ == 0 ? "there are no blocks" : "no block plays a sample", warnings);
}

}  // namespace voxtool
