// SPDX-License-Identifier: MIT
// replay: runs the inputs of the engine fuzz targets' corpora through the
// libraries as a host does (dlopen on Linux, LoadLibraryA/GetProcAddress by
// decorated name on 32-bit Windows), decoding each input exactly as the
// targets do (fuzz/fuzzinput.h), and writes a digest of every result, every
// sample, every exported variable and every message text. The digests of
// the Linux libraries and of the Windows DLLs must be identical byte for
// byte (compare-replay.sh).
//
//   replay --libdir DIR --work DIR --list FILE --digest FILE
//
// The list has one input a line: the target's name (scorevox_load,
// blockvox_render, ...), a tab and the input file's path. Host buffers sit
// between guard zones that are checked after every call; a guard found
// changed or a rounding mode not given back is a failure. The fuzz targets'
// checks of the results against a plain reading and a plain renderer are
// not repeated here: their subject is the platform.
//
// The host reaches the engine only through its exports, so the background's
// read position, which is not exported, starts at 0 for every input (the
// targets set it from the input).
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "cchost.h"
#include "fuzzinput.h"

namespace {

using namespace cc;
using fuzzinput::CallArgs;
using fuzzinput::LoadInput;
using fuzzinput::RenderInput;

// A host buffer of exactly count elements between two guard zones of a
// known pattern.
template <class T>
class Guarded {
 public:
  static constexpr size_t kGuard = 64;  // bytes
  static constexpr unsigned char kFill = 0xA5;

  explicit Guarded(size_t count) : count_(count), raw_(2 * kGuard + count * sizeof(T) + sizeof(T), kFill) {}
  T* data() { return reinterpret_cast<T*>(raw_.data() + kGuard); }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data()[i]; }
  uint64_t hash() const { return fnv(raw_.data() + kGuard, count_ * sizeof(T)); }
  bool intact() const {
    const unsigned char* tail = raw_.data() + kGuard + count_ * sizeof(T);
    for (size_t i = 0; i < kGuard; ++i)
      if (raw_[i] != kFill || tail[i] != kFill) return false;
    return true;
  }

 private:
  size_t count_;
  std::vector<unsigned char> raw_;
};

// A library, its exported state and its entry points.
struct Engine {
  const char* name;
  Lib lib;
  State st;
  rdscore_fn rdscore = nullptr;      // scorevox rdbin16, dryvox rdtalbin16
  rdtbsrbn16_fn rdblock = nullptr;   // blockvox
  wrtbin16_fn wrt = nullptr;         // scorevox
  wtalbin16_fn wtal = nullptr;       // dryvox
  dwrblk16bin_fn dwr = nullptr;      // blockvox

  Engine(const char* n, bool block, bool echo)
      : name(n), lib(openlib(n)), st(lib, !block, block, block ? 12000 : echo ? 10000 : 0) {
    lib.fn<setmsghook_fn>("setmsghook", 4)(hook);
    if (block) {
      rdblock = lib.fn<rdtbsrbn16_fn>("rdtbsrbn16", 20);
      dwr = lib.fn<dwrblk16bin_fn>("dwrblk16bin", 44);
    } else if (echo) {
      rdscore = lib.fn<rdscore_fn>("rdbin16", 36);
      wrt = lib.fn<wrtbin16_fn>("wrtbin16", 56);
    } else {
      rdscore = lib.fn<rdscore_fn>("rdtalbin16", 36);
      wtal = lib.fn<wtalbin16_fn>("wtalbin16", 48);
    }
  }
  bool block() const { return dwr != nullptr; }

  // The background back to its first sample: a call with no background
  // starts it from 0 (and meets the end of the score at once).
  void rewindbg() {
    *st.srlen = 0;
    int16_t buf[2];
    const int16_t end[] = {VOX_EVENT_END_OF_SCORE};
    if (dwr != nullptr) {
      dwr(end, buf, 4, nullptr, 8000, 0, 0, 0, nullptr, 0, nullptr);
      return;
    }
    st.tdata[VOX_STREAM_SIZE - 1] = VOX_EVENT_END_OF_SCORE;
    if (wrt != nullptr)
      wrt(1, VOX_STREAM_SIZE - 1, buf, 4, nullptr, 8000, 0, 0, 0, 0, 0, nullptr, nullptr, 0);
    else
      wtal(1, 1, VOX_STREAM_SIZE - 1, buf, 4, nullptr, 8000, 0, 0, 0, 0, 0);
  }

  // Every exported variable back to its start-up value.
  void reset() {
    rewindbg();
    std::memset(st.wtb, 0, sizeof(int16_t) * VOX_SETS * VOX_STAGES * VOX_TABLE_MAX);
    *st.numtb = 0;
    std::memset(st.tblsize, 0, sizeof(int32_t) * 12);
    const int32_t layouts[5] = {11, 11, 5, 11, 11};
    std::memcpy(st.freqdim, layouts, sizeof layouts);
    *st.srlen = 0;
    *st.datapos = 0;
    std::memset(st.freq, 0, 4 * 20);
    for (int32_t* a : {st.dur, st.trans, st.sampstdur, st.sampsttr}) std::memset(a, 0, 4 * 20);
    for (int32_t* a : {st.sampsttbl, st.sampstdif}) std::memset(a, 0, 4 * 8);
    std::memset(st.msg, 0, 32);
    if (st.tdata != nullptr) std::memset(st.tdata, 0, 4 * VOX_STREAM_SIZE);
    if (st.tailbuf != nullptr) std::memset(st.tailbuf, 0, 2 * static_cast<size_t>(st.tailsize));
    g_msgs.clear();
  }

  // One line for every exported variable.
  void outstate() const {
    out("  numtb=%d srlen=%d datapos=%d", *st.numtb, *st.srlen, *st.datapos);
    outints("tblsize", st.tblsize, 12);
    outints("freqdim", st.freqdim, 5);
    out(" wtb=%s", hex64(fnv(st.wtb, sizeof(int16_t) * VOX_SETS * VOX_STAGES * VOX_TABLE_MAX)).c_str());
    if (st.tdata != nullptr) out(" tdata=%s", hex64(fnv(st.tdata, 4 * VOX_STREAM_SIZE)).c_str());
    if (st.tailbuf != nullptr)
      out(" tailbuf=%s", hex64(fnv(st.tailbuf, 2 * static_cast<size_t>(st.tailsize))).c_str());
    uint64_t h = fnv(st.freq, 4 * 20);
    for (const int32_t* a : {st.dur, st.trans, st.sampstdur, st.sampsttr}) h = fnv(a, 4 * 20, h);
    for (const int32_t* a : {st.sampsttbl, st.sampstdif}) h = fnv(a, 4 * 8, h);
    out(" note=%s msg=%s\n", hex64(h).c_str(), hex64(fnv(st.msg, 32)).c_str());
    outmsgs();
  }
};

std::string g_input;  // the target and input being replayed, for the failure messages
int g_replayed = 0;

template <class T>
void outbuf(const char* name, const Guarded<T>& b) {
  out(" %s=%s", name, hex64(b.hash()).c_str());
  check(b.intact(), "%s: the guard zones around %s are changed", g_input.c_str(), name);
}

// ---------------------------------------------------------------------------
// The loader targets' inputs

// The path a loader is given: the file, a file that does not exist, or a
// directory.
std::string pickpath(uint8_t kind, const std::string& file) {
  switch (kind & 3) {
    case 1: return path("replay-missing");
    case 2: return g_work;
    default: return file;
  }
}

void writebytes(const std::string& p, const std::vector<uint8_t>& b) {
  std::vector<unsigned char> v(b.begin(), b.end());
  writefile(p, v);
}

// The three calls after a load, as the loader targets make them.
int32_t afterload(Engine& e, int call, int16_t* out, const int16_t* sr, const LoadInput& d) {
  using namespace fuzzinput;
  const int32_t bytes = kAfterLoadBytes;
  if (e.wrt != nullptr)
    return e.wrt(call == 0, 0, out, bytes, sr, d.samprate, d.envtype, 5, 3, 2, 2, kAfterLoadDelays, kAfterLoadGains, 0);
  if (e.wtal != nullptr) return e.wtal(call == 0, call == 0, 0, out, bytes, sr, d.samprate, d.envtype, 5, 3, 2, 0);
  return e.dwr(call == 0 ? kAfterLoadLowSets : kAfterLoadHighSets, out, bytes, sr, d.samprate, d.envtype, 5, 2,
               kAfterLoadDelays, 0, kAfterLoadGains);
}

void replayload(Engine& e, const std::string& name, const std::vector<uint8_t>& input) {
  const LoadInput d = fuzzinput::decodeload(input.data(), input.size());
  e.reset();
  writebytes("replay-score.bin", d.score);
  writebytes("replay-bank.bin", d.bank);
  writebytes("replay-background.wav", d.background);
  const bool srok = LoadInput::opens(d.srkind());
  const size_t srbytes = srok && d.background.size() > 44 ? d.background.size() - 44 : 0;
  const size_t start = d.scoreoffset < 0 ? 0 : std::min(static_cast<size_t>(d.scoreoffset), d.score.size());
  const size_t capbytes = LoadInput::opens(d.scorekind()) ? d.score.size() - start : 0;
  Guarded<unsigned char> srbuf(srbytes);
  Guarded<char> captext(capbytes);
  Guarded<int32_t> cappos(capbytes / 2);

  if (d.setslayout() && d.banklayout >= 0 && d.banklayout <= 4) e.st.freqdim[d.banklayout] = d.layoutsets;
  *e.st.datapos = d.hostpos;
  *e.st.srlen = 12345;
  if (e.st.tailbuf != nullptr)
    for (int i = 0; i < e.st.tailsize; ++i) e.st.tailbuf[i] = 7;
  const std::string score = pickpath(d.scorekind(), path("replay-score.bin"));
  const std::string bank = pickpath(d.bankkind(), path("replay-bank.bin"));
  const std::string sr = pickpath(d.srkind(), path("replay-background.wav"));
  const int32_t r = e.rdscore != nullptr
                        ? e.rdscore(score.c_str(), bank.c_str(), sr.c_str(), d.scoreoffset, captext.data(),
                                    cappos.data(), srbuf.data(), d.banklayout, d.tracepos)
                        : e.rdblock(bank.c_str(), sr.c_str(), srbuf.data(), d.banklayout, d.tracepos);
  out("%s %s: r=%d", e.name, name.c_str(), r);
  outbuf("srdata", srbuf);
  outbuf("captext", captext);
  outbuf("cappos", cappos);
  out("\n");
  e.outstate();

  const int32_t srlen = *e.st.srlen;
  if (!d.renders() || r < 0 || r > fuzzinput::kStreamMax || srlen <= 0 || srlen > static_cast<int32_t>(srbytes / 2)) return;
  const int16_t* samples = reinterpret_cast<const int16_t*>(srbuf.data());
  for (int call = 0; call < fuzzinput::kAfterLoadCalls; ++call) {
    Guarded<int16_t> buf(fuzzinput::kAfterLoadBytes / 2);
    const int32_t rr = afterload(e, call, buf.data(), samples, d);
    out("  call %d: r=%d", call, rr);
    outbuf("sampdata", buf);
    outbuf("srdata", srbuf);
    out("\n");
    e.outstate();
    if (rr < 0) break;
  }
}

// ---------------------------------------------------------------------------
// The renderer targets' inputs

// The rounding mode that the host sets for a call. WebAssembly rounds to
// nearest only.
int hostround(uint8_t sel) {
#if defined(__EMSCRIPTEN__)
  (void)sel;
  return FE_TONEAREST;
#else
  static constexpr int modes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  return modes[sel & 3];
#endif
}

struct CallBuffers {
  const int16_t* block;
  int16_t* out;
  const int16_t* sr;
  const int16_t* del;
  const float* gain;
};

int32_t rendercall(Engine& e, const CallArgs& c, const CallBuffers& b) {
  if (e.wrt != nullptr)
    return e.wrt(c.restart, c.startpos, b.out, c.bufbytes, b.sr, c.samprate, c.envtype, c.srweight, c.transnum,
                 c.transden, c.numecho, b.del, b.gain, c.tracepos);
  if (e.wtal != nullptr)
    return e.wtal(c.restart, c.srreset, c.startpos, b.out, c.bufbytes, b.sr, c.samprate, c.envtype, c.srweight,
                  c.transnum, c.transden, c.tracepos);
  return e.dwr(b.block, b.out, c.bufbytes, b.sr, c.samprate, c.envtype, c.srweight, c.numecho, b.del, c.tracepos,
               b.gain);
}

// The engine state that the renderer target sets up from the input.
void setupstate(Engine& e, const RenderInput& d) {
  *e.st.numtb = d.numtb;
  *e.st.srlen = d.srlen;
  std::memcpy(e.st.tblsize, d.tblsize, sizeof d.tblsize);
  int16_t* bank = &e.st.wtb[0][0][0];
  for (size_t i = 0; i < static_cast<size_t>(VOX_SETS * VOX_STAGES * VOX_TABLE_MAX); ++i) bank[i] = d.bankword(i);
  if (e.st.tdata == nullptr) return;
  for (int i = 0; i < VOX_STREAM_SIZE; ++i) e.st.tdata[i] = d.filler;
  for (size_t i = 0; i < d.words.size() && i < static_cast<size_t>(VOX_STREAM_SIZE); ++i) e.st.tdata[i] = d.words[i];
}

void replayrender(Engine& e, const std::string& name, const std::vector<uint8_t>& input) {
  const RenderInput d = fuzzinput::decoderender(input.data(), input.size());
  e.reset();
  setupstate(e, d);
  Guarded<int16_t> srbuf(d.srlen > 0 ? static_cast<size_t>(d.srlen) : 0);
  for (size_t i = 0; i < srbuf.size(); ++i) srbuf[i] = d.srsample(i);
  const std::vector<int16_t> blockwords =
      e.block() ? fuzzinput::frameblock(d.words, d.blockend()) : std::vector<int16_t>{};
  Guarded<int16_t> block(blockwords.size());
  std::copy(blockwords.begin(), blockwords.end(), block.data());

  int k = 0;
  for (const CallArgs& c : d.calls) {
    Guarded<int16_t> buf(c.bufbytes >= 2 ? static_cast<size_t>(c.bufbytes / 2) : 0);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<int16_t>(0x5A5A + i);
    Guarded<int16_t> del(c.delays.size());
    Guarded<float> gain(c.gains.size());
    std::copy(c.delays.begin(), c.delays.end(), del.data());
    std::copy(c.gains.begin(), c.gains.end(), gain.data());
    if (!e.block() && (c.flags & 8) != 0) *e.st.datapos = c.startpos;
    const CallBuffers b{e.block() && (c.flags & 16) == 0 ? block.data() : nullptr,
                        (c.flags & 4) != 0 ? nullptr : buf.data(), d.nullsr() ? nullptr : srbuf.data(),
                        (c.flags & 1) != 0 ? nullptr : del.data(), (c.flags & 2) != 0 ? nullptr : gain.data()};

    const int round = hostround(c.round);
    std::fesetround(round);
    const int32_t r = rendercall(e, c, b);
    const int roundafter = std::fegetround();
    std::fesetround(FE_TONEAREST);
    check(roundafter == round, "%s call %d: the host's rounding mode comes back", name.c_str(), k);

    out("%s %s call %d: r=%d", e.name, name.c_str(), k++, r);
    outbuf("sampdata", buf);
    outbuf("srdata", srbuf);
    outbuf("blkdata", block);
    outbuf("echodel", del);
    outbuf("echogain", gain);
    out("\n");
    e.outstate();
  }
}

// ---------------------------------------------------------------------------

bool readinput(const std::string& p, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  unsigned char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

// Runs every input of the list; false when the list cannot be read.
bool replaylist(const std::string& listpath, Engine* engines[3]) {
  std::FILE* list = std::fopen(listpath.c_str(), "rb");
  if (list == nullptr) return false;
  char line[4096];
  std::vector<uint8_t> input;
  while (std::fgets(line, sizeof line, list) != nullptr) {
    std::string l = line;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    const size_t tab = l.find('\t');
    if (tab == std::string::npos) continue;
    const std::string target = l.substr(0, tab), file = l.substr(tab + 1);
    const std::string base = file.substr(file.find_last_of('/') + 1);
    Engine* e = nullptr;
    for (int i = 0; i < 3; ++i)
      if (target.compare(0, std::strlen(engines[i]->name) + 1, std::string(engines[i]->name) + "_") == 0) e = engines[i];
    if (e == nullptr || !readinput(file, input)) {
      check(false, "%s: cannot replay %s", target.c_str(), file.c_str());
      continue;
    }
    const std::string name = target + "/" + base;
    g_input = name;
    if (target.size() > 5 && target.compare(target.size() - 5, 5, "_load") == 0)
      replayload(*e, name, input);
    else
      replayrender(*e, name, input);
    ++g_replayed;
  }
  std::fclose(list);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string listpath, digestpath;
  bool known = argc % 2 == 1;
  for (int i = 1; known && i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    std::string* value = a == "--libdir" ? &g_libdir : a == "--work" ? &g_work : a == "--list" ? &listpath
                         : a == "--digest" ? &digestpath : nullptr;
    known = value != nullptr;
    if (known) *value = argv[i + 1];
  }
  if (!known || listpath.empty() || digestpath.empty()) {
    std::printf("usage: replay [--libdir DIR] [--work DIR] --list FILE --digest FILE\n");
    return 2;
  }
  Engine scorevox("scorevox", false, true), blockvox("blockvox", true, true), dryvox("dryvox", false, false);
  Engine* engines[3] = {&scorevox, &blockvox, &dryvox};
  if (!replaylist(listpath, engines)) {
    std::printf("cannot read %s\n", listpath.c_str());
    return 2;
  }
  if (!writedigest(digestpath)) {
    std::printf("cannot write %s\n", digestpath.c_str());
    return 2;
  }
  std::printf("%d inputs replayed, %d failed\n", g_replayed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
