// SPDX-License-Identifier: MIT
// One render through an engine library, phrase by phrase: the checks of the
// inputs before the engine reads them, the loader, what the stream will give
// (every phrase's length, where each event falls), the renderer call after
// call, the meter over the samples and the warnings the tool prints. Where
// the samples go is the caller's: `vox render` streams them into a WAV file,
// the Python module into an array. Both play through this code, so they get
// the same samples, captions and warnings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "captions.h"
#include "checks.h"
#include "options.h"
#include "player.h"
#include "stream.h"

namespace voxtool {

// The longest phrase a renderer call can take: its buffer size is a 32-bit
// count of bytes, and the call needs one sample more than the phrase (a
// phrase that filled the buffer exactly would leave its end of phrase to a
// call of its own).
constexpr int64_t kMaxBuffer = 0x3FFFFFFF;

// A score file played through scorevox or dryvox. Construction checks the
// inputs, loads them and checks the score's notes against the bank; the
// warnings found so far are appended to `warnings`. Throws Error (or
// EngineError for a loader's code) when the render cannot go ahead.
class ScorePlay {
 public:
  ScorePlay(const ScoreOptions& o, std::vector<std::string>& warnings);

  int64_t phrases() const { return static_cast<int64_t>(walk_.phrases.size()); }
  int64_t total() const { return walk_.total(); }  // samples of the whole render
  // The room each call gets: one sample more than the longest phrase.
  int64_t span() const { return walk_.longest() + 1; }
  int64_t length(int64_t k) const { return walk_.phrases[static_cast<size_t>(k)]; }
  bool done() const { return next_ >= phrases(); }
  // Whether any value can have wrapped around 16 bits (see canwrap).
  bool canwrap() const { return canwrap_; }

  // Renders the next phrase into `buf`, which has room for `room` samples,
  // at least the phrase's length and one more; returns its length.
  int32_t next(int16_t* buf, int64_t room);

  // The captions with their times, once every phrase is rendered.
  std::vector<Caption> captions() const;
  // Captions placed after the last end of phrase, which no audio shows.
  int64_t captionsafterend() const;
  // The meter over every sample rendered, and the warnings about the result.
  const Meter& meter() const { return meter_; }
  void resultwarnings(std::vector<std::string>& warnings) const;

 private:
  ScoreOptions o_;
  LibKind kind_;
  Player player_;
  Walk walk_;
  bool canwrap_ = false;
  int64_t next_ = 0;
  int64_t played_ = 0;
  Meter meter_;
};

// Where the blocks of a render-blocks come from, read twice: once to check
// and measure them, once to play them.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // What messages call the blocks: the file's name.
  virtual const std::string& name() const = 0;
  // Back to the first block.
  virtual void rewind() = 0;
  // The next block and where it stands ("blocks.txt:12"); false at the end.
  virtual bool next(std::vector<int16_t>& words, std::string& where) = 0;
};

// A text of blocks in a file, read line by line so that its length costs no
// memory. Throws Error when the file holds binary data.
std::unique_ptr<BlockSource> textblocks(const std::string& path);
// Blocks already compiled, each a list of 16-bit words; `name` in messages
// ("blocks" gives "blocks, block 3").
std::unique_ptr<BlockSource> wordblocks(std::vector<std::vector<int16_t>> blocks, std::string name);

// Blocks played through blockvox, one call per block. Construction loads the
// bank and background and checks every block; warnings as for ScorePlay.
class BlockPlay {
 public:
  BlockPlay(const PlayOptions& o, std::unique_ptr<BlockSource> source, std::vector<std::string>& warnings);

  int64_t phrases() const { return blocks_; }  // one phrase per block played
  int64_t total() const { return total_; }
  int64_t span() const { return longest_ + 1; }
  bool done() const { return played_ >= blocks_; }
  bool canwrap() const { return canwrap_; }
  // Renders the next block into `buf` (room as for ScorePlay); returns its
  // length.
  int32_t next(int16_t* buf, int64_t room);
  const Meter& meter() const { return meter_; }
  void resultwarnings(std::vector<std::string>& warnings) const;

 private:
  PlayOptions o_;
  std::unique_ptr<BlockSource> source_;
  Player player_;
  int64_t blocks_ = 0, total_ = 0, longest_ = 0;
  bool canwrap_ = false;
  int64_t played_ = 0, samples_ = 0;
  std::vector<int16_t> words_;
  Meter meter_;
  void plan(std::vector<std::string>& warnings);
};

}  // namespace voxtool
