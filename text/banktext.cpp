// SPDX-License-Identifier: MIT
#include "banktext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>

#include "nearest.h"
#include "numbers.h"
#include "voxdefs.h"

namespace voxtool {

namespace {

// Upper bounds on stages per set and samples per table, shared by the text parser, the decoder and
// banklength.
constexpr int kMaxStages = VOX_STAGES;
constexpr int kMaxSize = VOX_TABLE_MAX;

bool wholenumber(const std::string& s, long& v) {
  const auto n = voxtool::wholenumber(s);
  if (!n) return false;
  // The value is clamped to 32 bits so it fits a long everywhere, and every range checked later
  // lies inside that. An overlong literal such as 99999999999 becomes 2147483647 and still fails
  // its own range check.
  v = static_cast<long>(std::clamp(*n, -2147483648LL, 2147483647LL));  // beyond every range checked
  return true;
}

bool realnumber(const std::string& s, double& v) {
  const auto r = voxtool::realnumber(s);
  if (r) v = *r;
  return r.has_value();
}

}  // namespace

// Sample k is the sum of amps[h] * sin(2π(h+1)k/size), then scaled so the largest magnitude lands
// on peak. For example, amps {1}, size 4 and peak 16000 give 0, 1, 0, -1, then 0, 16000, 0,
// -16000.
std::vector<int16_t> harmonics(const std::vector<double>& amps, int size, double peak) {
  std::vector<double> x(static_cast<size_t>(size), 0.0);
  double top = 0.0;
  for (int k = 0; k < size; ++k) {
    double v = 0.0;
    for (size_t h = 0; h < amps.size(); ++h)
      v += amps[h] * std::sin(2.0 * std::numbers::pi * static_cast<double>(h + 1) * k / size);
    x[static_cast<size_t>(k)] = v;
    top = std::max(top, std::fabs(v));
  }
  std::vector<int16_t> out(static_cast<size_t>(size), 0);
  // Below this the recipe is silent: the sines of harmonics that fall on the
  // table's sample points leave only rounding noise.
  if (top < 1e-9) return out;
  for (int k = 0; k < size; ++k)
    out[static_cast<size_t>(k)] = static_cast<int16_t>(std::lround(x[static_cast<size_t>(k)] * peak / top));
  return out;
}

namespace {

// Reads bank text a line at a time: each line's first word names what it
// gives, and one member reads each kind of line.
class BankParser {
 public:
  explicit BankParser(const std::string& name) : name_(name) {}

  Bank parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    // The counter goes up before the line is read, so fail names lines from 1. Text after '#' is
    // dropped, and a line left without a word is skipped.
    while (std::getline(in, line)) {
      ++lineno_;
      const auto hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::string word;
      if (words >> word) keyword(word, words);
    }
    ++lineno_;  // the end of the text is blamed on the line after the last
    finish();
    return b_;
  }

 private:
  // The first word alone selects the reader, which takes the rest of the line from ls. Both stage
  // readers pass their table to table(), which appends it to the latest set.
  void keyword(const std::string& word, std::istringstream& ls) {
    if (word == "stages")
      stages(ls);
    else if (word == "sets")
      sets(ls);
    else if (word == "set")
      set(ls);
    else if (word == "samples")
      table(samples(ls));
    else if (word == "harmonics")
      table(harmonicrecipe(ls));
    else
      fail("unknown line '" + word + "'" + didyoumean(word, {"stages", "sets", "set", "samples", "harmonics"}) +
           " (expected stages, sets, set, samples or harmonics)");
  }

  // stages N: before every set, once.
  void stages(std::istringstream& ls) {
    // A valid count is at least 2, so a nonzero count means one was already read.
    if (b_.stages != 0) fail("the stage count is given twice");
    if (!b_.sets.empty()) fail("the stage count must come before the first set");
    b_.stages = number(ls, "a stage count", 2, kMaxStages);
  }

  // sets N: 11 or 5, before every set, once.
  void sets(std::istringstream& ls) {
    if (setsgiven_ || !b_.sets.empty()) fail("the set count must come once, before the first set");
    // The range 5..11 first rejects words that are not numbers or are out of range; the next line
    // then keeps only 5 or 11.
    nsets_ = number(ls, "a set count", 5, 11);
    if (nsets_ != 5 && nsets_ != 11) fail("the loaders read banks of 11 sets (layouts 0, 1, 3, 4) or 5 (layout 2)");
    setsgiven_ = true;
  }

  // set S size N: the next set, once the one before has all its stages.
  void set(std::istringstream& ls) {
    if (b_.stages == 0) fail("the stage count (stages N) must come before the first set");
    // The set before this one must hold all its stages before a new one opens.
    lastsetcomplete();
    const int s = number(ls, "a set number", 0, 10);
    // Sets must come in order from 0, so the set number must equal how many sets exist so far.
    if (s != static_cast<int>(b_.sets.size()))
      fail("set " + std::to_string(s) + " out of order: set " + std::to_string(b_.sets.size()) + " comes next");
    std::string kw;
    if (!(ls >> kw) || kw != "size") fail("expected 'size N' after the set number");
    // size_ is replaced here, so it governs every stage table until the next set line.
    size_ = number(ls, "a table size", 1, kMaxSize);
    b_.sets.emplace_back();
  }

  // samples v...: exactly the set's size of them.
  std::vector<int16_t> samples(std::istringstream& ls) {
    // The room check comes before any sample is read, so a surplus stage is reported as such
    // rather than as a bad sample.
    stageroom();
    std::vector<int16_t> table;
    long v = 0;
    std::string w;
    while (ls >> w) {
      if (!wholenumber(w, v)) fail("expected a whole number as a sample, found '" + w + "'");
      if (v < -32768 || v > 32767) fail("sample " + w + " is outside -32768..32767");
      table.push_back(static_cast<int16_t>(v));
    }
    // A wrong count is reported only after the whole line has been read, with the count actually
    // found.
    if (static_cast<int>(table.size()) != size_)
      fail("a stage of set " + std::to_string(b_.sets.size() - 1) + " has " + std::to_string(table.size()) +
           " samples, its size is " + std::to_string(size_));
    return table;
  }

  // harmonics a1 a2 ... [peak P]: one period of the recipe.
  std::vector<int16_t> harmonicrecipe(std::istringstream& ls) {
    stageroom();
    std::vector<double> amps;
    double peak = 16000.0;
    std::string w;
    while (ls >> w) {
      // peak may appear anywhere among the amplitudes, and a later one replaces an earlier one.
      // Amplitudes themselves may be any real number, including negative ones.
      if (w == "peak") {
        if (!(ls >> w) || !realnumber(w, peak) || peak < 0 || peak > 32767) fail("peak needs a number from 0 to 32767");
        continue;
      }
      double v = 0.0;
      if (!realnumber(w, v)) fail("expected a harmonic amplitude, found '" + w + "'");
      amps.push_back(v);
    }
    if (amps.empty()) fail("a harmonic recipe needs at least one amplitude");
    return harmonics(amps, size_, peak);
  }

  // stageroom has already made sure a set exists and still lacks stages.
  void table(std::vector<int16_t> t) { b_.sets.back().push_back(std::move(t)); }

  // A stage table needs a set that still lacks stages.
  void stageroom() {
    if (b_.sets.empty()) fail("a stage table before the first set");
    if (static_cast<int>(b_.sets.back().size()) == b_.stages)
      fail("set " + std::to_string(b_.sets.size() - 1) + " already has its " + std::to_string(b_.stages) + " stages");
  }

  void lastsetcomplete() {
    if (!b_.sets.empty() && static_cast<int>(b_.sets.back().size()) != b_.stages)
      fail("set " + std::to_string(b_.sets.size() - 1) + " has " + std::to_string(b_.sets.back().size()) +
           " stages, the bank " + std::to_string(b_.stages));
  }

  // This runs after the last line. A bank that never gave a sets line needs 11 sets, so a text
  // holding only "stages 2" fails here.
  void finish() {
    if (b_.stages == 0) fail("the bank has no stage count (stages N)");
    lastsetcomplete();
    if (static_cast<int>(b_.sets.size()) != nsets_)
      fail("the bank has " + std::to_string(b_.sets.size()) + " sets, " + std::to_string(nsets_) +
           " are needed (sets N sets the count: 11 for layouts 0, 1, 3, 4; 5 for layout 2)");
  }

  // The word must be a whole number within lo..hi, and the result fits an int because hi does.
  int number(std::istringstream& ls, const char* what, long lo, long hi) {
    std::string w;
    long v = 0;
    if (!(ls >> w)) fail(std::string("expected ") + what);
    if (!wholenumber(w, v)) fail(std::string("expected a whole number as ") + what + ", found '" + w + "'");
    if (v < lo || v > hi)
      fail(std::string(what) + " " + w + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return static_cast<int>(v);
  }

  [[noreturn]] void fail(const std::string& what) const { throw Error(name_, lineno_, what); }

  // This is held by reference, so the parser must not outlive the caller's string; parsebank keeps
  // it to a single expression.
  const std::string& name_;
  Bank b_;
  int nsets_ = 11;
  bool setsgiven_ = false;
  int size_ = 0;  // the table size of the current set
  int lineno_ = 0;
};

}  // namespace

Bank parsebank(const std::string& text, const std::string& name) { return BankParser(name).parse(text); }

// The output is little-endian 16-bit words: the stage count, then for each set its table size
// taken from its first table, followed by all its stage tables in order. For example, 2 stages and
// one set of size 3 give 2 + 2 + 2*2*3 = 16 bytes.
Bytes encodebank(const Bank& b) {
  Bytes out;
  auto put = [&](int v) {
    // Masking keeps the low byte of the two's complement, so a sample of -1 is written as FF FF.
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
  };
  put(b.stages);
  for (const auto& set : b.sets) {
    put(static_cast<int>(set.front().size()));
    for (const auto& table : set)
      for (int16_t v : table) put(v);
  }
  return out;
}

Bank decodebank(const Bytes& file, int nsets, const std::string& name) {
  size_t i = 0;
  auto get = [&](const std::string& what) -> int {
    if (i + 2 > file.size())
      throw Error(name + ": the file ends inside " + what + " (it has " + std::to_string(file.size()) +
                  " bytes; past its end the loaders read every word as -257)");
    // Words are read as unsigned 0..65535, and the int16_t cast below turns 0xFFFF back into -1.
    const int v = file[i] | (file[i + 1] << 8);
    i += 2;
    return v;
  };
  Bank b;
  b.stages = get("the stage count");
  if (b.stages <= 1) throw Error(name + ": stage count " + std::to_string(b.stages) + " is below 2");
  if (b.stages > kMaxStages)
    throw Error(name + ": stage count " + std::to_string(b.stages) + " is over 6 (the engine holds 6 stages per set)");
  // Exactly nsets sets are read, and any bytes after the last one are left unread.
  for (int s = 0; s < nsets; ++s) {
    const std::string where = "set " + std::to_string(s);
    const int size = get("the table size of " + where);
    if (size > kMaxSize)
      throw Error(name + ": table size " + std::to_string(size) + " in " + where + " is over 80 samples");
    if (size == 0) throw Error(name + ": table size 0 in " + where + " (a set must have 1 to 80 samples)");
    auto& set = b.sets.emplace_back();
    for (int j = 0; j < b.stages; ++j) {
      auto& table = set.emplace_back();
      for (int k = 0; k < size; ++k)
        table.push_back(static_cast<int16_t>(get("the samples of " + where)));
    }
  }
  return b;
}

size_t banklength(const Bytes& file, int nsets) {
  // Past the end this returns -1, which fails both range checks, so a file cut inside a header
  // word gives 0.
  auto word = [&](size_t at) { return at + 2 <= file.size() ? file[at] | (file[at + 1] << 8) : -1; };
  const int stages = word(0);
  if (stages < 2 || stages > kMaxStages) return 0;
  size_t at = 2;
  for (int s = 0; s < nsets; ++s) {
    const int size = word(at);
    if (size < 1 || size > kMaxSize) return 0;
    // Each set takes its size word plus stages × size samples. For example, 6 stages and 11 sets
    // of 64 come to 2 + 11 × (2 + 768) = 8472 bytes. Sample bytes are not checked against the file
    // here; a caller compares the result with the length.
    at += 2 + 2 * static_cast<size_t>(stages) * static_cast<size_t>(size);
  }
  return at;
}

// The text is written in the form parsebank reads. Every stage comes out as a samples line, so
// harmonic recipes reappear as their samples.
std::string showbank(const Bank& b) {
  std::ostringstream o;
  o << "stages " << b.stages << "\n";
  o << "sets " << b.sets.size() << "\n";
  for (size_t s = 0; s < b.sets.size(); ++s) {
    o << "\nset " << s << " size " << b.sets[s].front().size() << "\n";
    for (const auto& table : b.sets[s]) {
      o << "  samples";
      for (int16_t v : table) o << " " << v;
      o << "\n";
    }
  }
  return o.str();
}

}  // namespace voxtool
