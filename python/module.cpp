// SPDX-License-Identifier: MIT
// vox._vox: the engine libraries and the vox tool's code, for Python. The
// Python package (vox/__init__.py) gives them their documented shape; this
// module only converts between Python's values and the tool's, releases the
// interpreter while the engine works and keeps each library to one render
// at a time.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pthread.h>

#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "audio.h"
#include "play.h"
#include "voxtext.h"
#include "wavfile.h"
#define VOX_DYNAMIC
#include "blockvox.h"
#include "dryvox.h"
#include "scorevox.h"
#include "voxcodes.h"

namespace py = pybind11;
using namespace voxtool;

namespace {

// ---------------------------------------------------------------------------
// The process rule. A library's engine state is process-wide: its variables
// hold the loaded score, bank, background, echo tail and position between
// calls. One render at a time per library, from its load to its last
// phrase: a render holds its library's lock for its whole life, and waits
// for it with the interpreter released. A thread that already holds the
// lock (an unfinished phrase iterator) is refused rather than left waiting
// for itself.

class Busy : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class EngineLock {
 public:
  void acquire(const char* name) {
    std::unique_lock<std::mutex> l(m_);
    if (held_ && owner_ == std::this_thread::get_id())
      throw Busy(std::string(name) +
                 " is busy in this thread with an unfinished render (a phrase iterator): finish or close it first");
    free_.wait(l, [this] { return !held_; });
    held_ = true;
    owner_ = std::this_thread::get_id();
  }
  void release() {
    {
      std::lock_guard<std::mutex> l(m_);
      held_ = false;
    }
    free_.notify_one();
  }
  // Around fork: the mutex is taken so that the child gets it in a known
  // state; the child has one thread, so what the parent's renders held is
  // no one's there.
  void prefork() { m_.lock(); }
  void postfork(bool child) {
    if (child) held_ = false;
    m_.unlock();
  }

 private:
  std::mutex m_;
  std::condition_variable free_;
  bool held_ = false;
  std::thread::id owner_;
};

EngineLock& lockof(LibKind k) {
  static EngineLock locks[3];
  return locks[static_cast<int>(k)];
}

constexpr LibKind kKinds[] = {LibKind::scorevox, LibKind::dryvox, LibKind::blockvox};
void prefork() {
  for (LibKind k : kKinds) lockof(k).prefork();
}
void parentfork() {
  for (LibKind k : kKinds) lockof(k).postfork(false);
}
void childfork() {
  for (LibKind k : kKinds) lockof(k).postfork(true);
}

// ---------------------------------------------------------------------------
// Errors: the Python side (vox/errors.py) makes the exception from what the
// tool's error says and, for a result code, the code table's row.

void raise(const char* kind, const std::string& message, const char* lib = "", int32_t code = 0,
           const voxcode* row = nullptr, int line = 0, const std::string& problem = "") {
  py::object make = py::module_::import("vox.errors").attr("_native");
  py::object name = row != nullptr ? py::object(py::str(row->name)) : py::object(py::none());
  py::object e = make(kind, py::str(message), lib, code, name, row != nullptr ? row->text : "", line, py::str(problem));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
}

void translate(std::exception_ptr p) {
  try {
    if (p) std::rethrow_exception(p);
  } catch (const EngineError& e) {
    const voxcode* row = voxcode_find(e.loader ? loadercodes(e.lib) : renderercodes(e.lib), e.code);
    raise("engine", e.what(), libname(e.lib), e.code, row);
  } catch (const Busy& e) {
    raise("busy", e.what());
  } catch (const Error& e) {
    // An error on a line is a text's (a text of blocks read while playing).
    if (e.line > 0)
      raise("format", e.what(), "", 0, nullptr, e.line, e.problem);
    else
      raise("error", e.what());
  }
}

// Text errors are format errors, with their line and the problem alone.
template <class F>
auto formatcall(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    raise("format", e.what(), "", 0, nullptr, e.line, e.problem);
    throw py::error_already_set();
  }
}

// An option's value, checked as the tool checks it; the error names the
// Python argument ("rate: '50' is not a whole number in 100..192000").
template <class F>
auto optioncall(const char* option, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    raise("option", std::string(option) + ": " + e.what());
    throw py::error_already_set();
  }
}

int32_t within(const char* option, int64_t v, voxtool::Range r) {
  return optioncall(option, [&] { return voxtext::wholein(std::to_string(v), r); });
}

// A gain as its shortest decimal, which reads back as the same double.
std::string decimal(double g) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, g);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

LibKind kindof(const std::string& name) {
  if (name == "scorevox") return LibKind::scorevox;
  if (name == "dryvox") return LibKind::dryvox;
  if (name == "blockvox") return LibKind::blockvox;
  throw py::value_error("library: '" + name + "' is not scorevox, dryvox or blockvox");
}

py::bytes tobytes(const Bytes& b) { return py::bytes(reinterpret_cast<const char*>(b.data()), b.size()); }

Bytes frombytes(const py::bytes& b) {
  const std::string_view v(b);
  return Bytes(v.begin(), v.end());
}

py::array_t<int16_t> toarray(const std::vector<int16_t>& v) {
  py::array_t<int16_t> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// ---------------------------------------------------------------------------
// One render, from its load to its last phrase, holding its library.

struct Settings {
  std::string lib;  // scorevox, dryvox or blockvox
  std::string libpath;
  std::string score, bank, background;
  std::optional<std::string> blocksfile;
  std::vector<py::array_t<int16_t, py::array::c_style | py::array::forcecast>> blockwords;
  std::string blocksname;
  // As Python gives them: checked and narrowed as the tool's options are.
  int64_t rate = 22050, envelope = 0, weight = 2, layout = 0, offset = 0;
  int64_t transnum = 1, transden = 1;
  std::vector<std::pair<int64_t, double>> echo;
  bool force = false;
};

// The playing options of the settings, with the tool's ranges and checks.
PlayOptions playoptions(const Settings& s, int tailsize) {
  PlayOptions o;
  o.lib = s.libpath;
  o.rate = within("rate", s.rate, voxtext::kRateRange);
  o.envelope = within("envelope", s.envelope, voxtext::kEnvelopeRange);
  o.weight = within("weight", s.weight, voxtext::kWeightRange);
  o.layout = within("layout", s.layout, voxtext::kLayoutRange);
  const auto r = optioncall("transpose", [&] {
    return voxtext::ratio(std::to_string(s.transnum) + "/" + std::to_string(s.transden));
  });
  o.transnum = r.num;
  o.transden = r.den;
  std::vector<std::string> pairs;
  for (const auto& [d, g] : s.echo) pairs.push_back(std::to_string(d) + ":" + decimal(g));
  o.echo = optioncall("echo", [&] { return voxtext::taps(pairs, tailsize); });
  o.force = s.force;
  o.bank = s.bank;
  o.background = s.background;
  return o;
}

class Render {
 public:
  explicit Render(const Settings& s) : kind_(kindof(s.lib)) {
    if (kind_ == LibKind::dryvox && !s.echo.empty()) {
      raise("option", "echo: dryvox has no echo (leave out echo, or play through scorevox)");
      throw py::error_already_set();
    }
    const PlayOptions o = playoptions(s, kind_ == LibKind::blockvox ? BLOCKVOX_TAIL_SIZE : SCOREVOX_TAIL_SIZE);
    rate_ = o.rate;
    const auto offset = static_cast<int32_t>(
        optioncall("offset", [&] { return voxtext::wholein(std::to_string(s.offset), {0, INT32_MAX}); }));
    std::vector<std::vector<int16_t>> words;
    for (const auto& a : s.blockwords) words.emplace_back(a.data(), a.data() + a.size());
    py::gil_scoped_release nogil;
    lockof(kind_).acquire(libname(kind_));
    try {
      if (kind_ == LibKind::blockvox) {
        auto source = s.blocksfile ? textblocks(*s.blocksfile) : wordblocks(std::move(words), s.blocksname);
        blocks_ = std::make_unique<BlockPlay>(o, std::move(source), warnings_);
      } else {
        ScoreOptions so;
        static_cast<PlayOptions&>(so) = o;
        so.dry = kind_ == LibKind::dryvox;
        so.score = s.score;
        so.offset = offset;
        score_ = std::make_unique<ScorePlay>(so, warnings_);
      }
    } catch (...) {
      lockof(kind_).release();
      throw;
    }
    held_ = true;
  }
  ~Render() { close(); }
  Render(const Render&) = delete;
  Render& operator=(const Render&) = delete;

  // Lets the library go: the render cannot go on after it.
  void close() {
    score_.reset();
    blocks_.reset();
    if (held_) lockof(kind_).release();
    held_ = false;
  }

  int64_t phrases() const { return score_ ? score_->phrases() : play().phrases(); }
  int64_t total() const { return score_ ? score_->total() : play().total(); }
  int64_t done() const { return played_; }
  int32_t rate() const { return rate_; }

  // Every phrase left, into one array; returns it and each phrase's end.
  py::tuple rest() {
    const int64_t start = samples_;
    const int64_t n = total() - start;
    py::array_t<int16_t> out(static_cast<py::ssize_t>(n + 1));
    std::vector<int64_t> ends;
    {
      int16_t* buf = out.mutable_data();
      py::gil_scoped_release nogil;
      int64_t at = 0;
      while (!finished()) {
        at += step(buf + at, n + 1 - at);
        ends.push_back(start + at);
      }
    }
    return py::make_tuple(out[py::slice(0, static_cast<py::ssize_t>(n), 1)], ends);
  }

  // The next phrase, or None after the last. Each call gets the room of the
  // longest phrase; the phrase is copied out at its own length, so that a
  // caller who keeps many short phrases keeps no more than their samples.
  py::object next() {
    if (finished()) return py::none();
    const int64_t span = score_ ? score_->span() : blocks_->span();
    int64_t n;
    {
      py::gil_scoped_release nogil;
      scratch_.resize(static_cast<size_t>(span));
      n = step(scratch_.data(), span);
    }
    py::array_t<int16_t> out(static_cast<py::ssize_t>(n));
    std::copy_n(scratch_.data(), n, out.mutable_data());
    return out;
  }

  // The captions (start, end, text bytes), once every phrase is rendered.
  std::vector<py::tuple> captions() const {
    std::vector<py::tuple> out;
    if (!score_) return out;
    for (const Caption& c : score_->captions()) out.push_back(py::make_tuple(c.start, c.end, py::bytes(c.text)));
    return out;
  }

  // The warnings: before playing, and once every phrase is rendered, those
  // about the result too; with the peak and the count of wrapping jumps.
  py::tuple summary() const {
    std::vector<std::string> w = warnings_;
    const Meter& m = score_ ? score_->meter() : play().meter();
    if (finished()) {
      if (score_) score_->resultwarnings(w);
      else play().resultwarnings(w);
    }
    const bool wrap = score_ ? score_->canwrap() : play().canwrap();
    return py::make_tuple(w, m.peak, wrap ? py::object(py::int_(m.wrapjumps)) : py::object(py::none()));
  }

 private:
  LibKind kind_;
  int32_t rate_ = 0;
  std::unique_ptr<ScorePlay> score_;
  std::unique_ptr<BlockPlay> blocks_;
  std::vector<std::string> warnings_;
  bool held_ = false;
  int64_t played_ = 0, samples_ = 0;
  std::vector<int16_t> scratch_;  // the phrase iterator's room

  const BlockPlay& play() const {
    if (!blocks_) throw Error("the render is closed");
    return *blocks_;
  }
  bool finished() const {
    if (!score_ && !blocks_) throw Error("the render is closed");
    return score_ ? score_->done() : blocks_->done();
  }
  int64_t step(int16_t* buf, int64_t room) {
    const int32_t n = score_ ? score_->next(buf, room) : blocks_->next(buf, room);
    ++played_;
    samples_ += n;
    return n;
  }
};

// Every row of the code table: (library, "loader" or "renderer", first,
// last, step, name, text).
std::vector<py::tuple> codetable() {
  std::vector<py::tuple> rows;
  for (LibKind k : kKinds)
    for (bool loader : {true, false})
      for (const voxcode* c = loader ? loadercodes(k) : renderercodes(k); c->name != nullptr; ++c)
        rows.push_back(py::make_tuple(libname(k), loader ? "loader" : "renderer", c->first, c->last, c->step,
                                      c->name, c->text));
  return rows;
}

// ---------------------------------------------------------------------------
// Audio in: any file libsndfile reads, as the canonical background.

py::tuple importaudio_(const py::object& source, const std::string& name, int rate) {
  ImportInfo info;
  std::vector<int16_t> samples;
  if (py::isinstance<py::bytes>(source)) {
    const Bytes file = frombytes(source);
    py::gil_scoped_release nogil;
    samples = importaudio(file, name, rate, &info);
  } else {
    const auto path = source.cast<std::string>();
    py::gil_scoped_release nogil;
    samples = importaudio(path, rate, &info);
  }
  const Bytes wav = canonicalwav(samples, info.outrate);
  return py::make_tuple(tobytes(wav), info.inframes, info.inrate, info.channels, info.outrate);
}

}  // namespace

PYBIND11_MODULE(_vox, m) {
  m.doc() = "The vox engine libraries and text formats (private: use the vox package).";
  py::register_exception_translator(translate);
  pthread_atfork(prefork, parentfork, childfork);

  m.def(
      "compile_score",
      [](const std::string& text, const std::string& unit, const std::string& name) {
        if (unit != "tenths" && unit != "hz") throw py::value_error("unit: '" + unit + "' is not tenths or hz");
        const auto u = unit == "hz" ? PitchUnit::hz : PitchUnit::tenths;
        const auto score = formatcall([&] { return voxtext::compilescore(text, u, name); });
        return py::make_tuple(tobytes(score.bytes), score.warnings);
      },
      py::arg("text"), py::arg("unit"), py::arg("name"));
  m.def(
      "show_score",
      [](const py::bytes& data, int64_t offset, const std::string& name) {
        return formatcall([&] { return voxtext::showscore(frombytes(data), offset, name); });
      },
      py::arg("data"), py::arg("offset"), py::arg("name"));
  m.def(
      "compile_bank",
      [](const std::string& text, const std::string& name) {
        return tobytes(formatcall([&] { return voxtext::compilebank(text, name); }));
      },
      py::arg("text"), py::arg("name"));
  m.def(
      "show_bank",
      [](const py::bytes& data, int64_t layout, const std::string& name) {
        const int32_t l = within("layout", layout, voxtext::kLayoutRange);
        return formatcall([&] { return voxtext::showbank(frombytes(data), l, name); });
      },
      py::arg("data"), py::arg("layout"), py::arg("name"));
  m.def(
      "compile_blocks",
      [](const std::string& text, const std::string& name) {
        const auto blocks = formatcall([&] { return voxtext::compileblocks(text, name); });
        std::vector<py::array_t<int16_t>> words;
        std::vector<int> lines;
        for (const auto& b : blocks) {
          words.push_back(toarray(b.words));
          lines.push_back(b.line);
        }
        return py::make_tuple(words, lines);
      },
      py::arg("text"), py::arg("name"));
  m.def("codes", codetable);
  m.def("import_audio", importaudio_, py::arg("source"), py::arg("name"), py::arg("rate"));
  m.def(
      "caption_file",
      [](const std::vector<std::tuple<int64_t, int64_t, std::string>>& caps, int32_t rate, bool srt) {
        std::vector<voxtext::Caption> c;
        for (const auto& [s, e, t] : caps) c.push_back({s, e, t});
        return py::bytes(voxtext::captionfile(c, rate, srt));
      },
      py::arg("captions"), py::arg("rate"), py::arg("srt"));

  m.def(
      "wav_header",
      [](int64_t samples, int32_t rate) {
        const auto h = wavheader(samples, rate);
        return py::bytes(reinterpret_cast<const char*>(h.data()), h.size());
      },
      py::arg("samples"), py::arg("rate"));

  py::class_<Settings>(m, "Settings")
      .def(py::init<>())
      .def_readwrite("lib", &Settings::lib)
      .def_readwrite("libpath", &Settings::libpath)
      .def_readwrite("score", &Settings::score)
      .def_readwrite("bank", &Settings::bank)
      .def_readwrite("background", &Settings::background)
      .def_readwrite("blocksfile", &Settings::blocksfile)
      .def_readwrite("blockwords", &Settings::blockwords)
      .def_readwrite("blocksname", &Settings::blocksname)
      .def_readwrite("rate", &Settings::rate)
      .def_readwrite("envelope", &Settings::envelope)
      .def_readwrite("weight", &Settings::weight)
      .def_readwrite("layout", &Settings::layout)
      .def_readwrite("offset", &Settings::offset)
      .def_readwrite("transnum", &Settings::transnum)
      .def_readwrite("transden", &Settings::transden)
      .def_readwrite("echo", &Settings::echo)
      .def_readwrite("force", &Settings::force);

  py::class_<Render>(m, "Render")
      .def(py::init<const Settings&>(), py::arg("settings"))
      .def_property_readonly("phrases", &Render::phrases)
      .def_property_readonly("total", &Render::total)
      .def_property_readonly("done", &Render::done)
      .def_property_readonly("rate", &Render::rate)
      .def("rest", &Render::rest)
      .def("next", &Render::next)
      .def("captions", &Render::captions)
      .def("summary", &Render::summary)
      .def("close", &Render::close);
}
