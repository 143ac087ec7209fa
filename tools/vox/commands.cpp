// SPDX-License-Identifier: MIT
#include "commands.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#define VOX_DYNAMIC
#include "audio.h"
#include "banktext.h"
#include "blockvox.h"
#include "fileio.h"
#include "inputs.h"
#include "library.h"
#include "numbers.h"
#include "reference.h"
#include "render.h"
#include "scoretext.h"
#include "scorevox.h"

#ifndef VOX_VERSION
#define VOX_VERSION "unknown"
#endif

namespace voxtool {

namespace {

// What every command shares: the global flags and the exit status.
struct Global {
  bool quiet = false;
  bool strict = false;
  int status = kOk;
  void say(const std::string& text) const {
    if (!quiet) std::cerr << text;
  }
};

// "3/2" to a transposition ratio of two signed 16-bit terms.
void ratio(const std::string& s, int16_t& num, int16_t& den) {
  const auto slash = s.find('/');
  const auto n = wholenumber(s.substr(0, slash));
  const auto d = slash == std::string::npos ? std::optional<long long>(1) : wholenumber(s.substr(slash + 1));
  if (!n || !d) throw Error("--transpose: '" + s + "' is not a ratio such as 3/2");
  if (*n < -32768 || *n > 32767 || *d < -32768 || *d > 32767)
    throw Error("--transpose: both terms of '" + s + "' must lie in -32768..32767");
  if (*d == 0) throw Error("--transpose: the denominator of '" + s + "' is 0");
  num = static_cast<int16_t>(*n);
  den = static_cast<int16_t>(*d);
}

// "100:0.5" pairs to echo taps; the running delays must stay inside the tail.
std::vector<Tap> taps(const std::vector<std::string>& pairs, int tailsize) {
  std::vector<Tap> out;
  long long total = 0;
  for (const auto& p : pairs) {
    const auto colon = p.find(':');
    const auto d = wholenumber(p.substr(0, colon));
    const auto g = colon == std::string::npos ? std::nullopt : realnumber(p.substr(colon + 1));
    if (!d || !g) throw Error("--echo: '" + p + "' is not a delay:gain pair such as 2205:0.4");
    if (*d < 0 || *d > tailsize)
      throw Error("--echo: delay " + std::to_string(*d) + " is outside 0.." + std::to_string(tailsize));
    out.push_back({static_cast<int16_t>(*d), static_cast<float>(*g)});
    total += *d;
  }
  // The last tap lies at the first delay plus all but the last delay.
  if (!out.empty() && total + out.front().delay - out.back().delay > tailsize)
    throw Error("--echo: the taps reach back " + std::to_string(total + out.front().delay - out.back().delay) +
                " samples, over the " + std::to_string(tailsize) + "-sample tail");
  return out;
}

// The summary and the warnings of a render, and the exit status they give.
void report(Global& g, const Summary& s, const std::string& wrote) {
  g.say(s.text() + "wrote " + wrote + "\n");
  for (const auto& w : s.warnings) g.say("vox: warning: " + w + "\n");
  if (!s.warnings.empty() && g.strict) {
    g.say("vox: " + std::to_string(s.warnings.size()) + " warning" + (s.warnings.size() == 1 ? "" : "s") +
          " (--strict)\n");
    g.status = kWarned;
  }
}

bool progresswanted(const Global& g) { return !g.quiet && ::isatty(STDERR_FILENO) == 1; }

// The option values of each command, as CLI11 fills them from the command
// line; run() owns them all and each command's callback reads its own.
struct PlayArgs {
  std::vector<std::string> echo;
  std::string transpose;
};
struct RenderArgs {
  ScoreOptions o;
  PlayArgs a;
};
struct BlocksArgs {
  BlockOptions o;
  PlayArgs a;
};
struct ScoreArgs {
  std::string in, out;
  int64_t offset = 0;
};
struct BankArgs {
  std::string in, out;
  int layout = 0;
};
struct BackgroundArgs {
  std::string in, out;
  int rate = 0;
};
struct HelpArgs {
  std::string topic = "vox";
};
struct Args {
  Global g;
  RenderArgs render;
  BlocksArgs blocks;
  ScoreArgs score;
  BankArgs bank;
  BackgroundArgs background;
  HelpArgs help;
};

void playoptions(CLI::App* c, PlayOptions& o, PlayArgs& a, bool transposable) {
  c->add_option("-o,--output", o.output, "WAV file to write (16-bit mono); - for standard output")->required();
  c->add_option("-b,--bank", o.bank, "wavetable bank file (from vox bank build)")->required()->check(CLI::ExistingFile);
  c->add_option("-g,--background", o.background, "background recording (from vox background import)")
      ->required()
      ->check(CLI::ExistingFile);
  c->add_option("-r,--rate", o.rate, "sample rate in samples per second")->capture_default_str()->check(CLI::Range(100, 192000));
  c->add_option("-e,--envelope", o.envelope, "envelope type 0 to 4")->capture_default_str()->check(CLI::Range(0, 4));
  c->add_option("-w,--weight", o.weight, "weight of the background in the mix; the tone weighs 10")
      ->capture_default_str()
      ->check(CLI::Range(0, 10000));
  c->add_option("--echo", a.echo, "echo taps as delay:gain pairs: delays in samples, tap 0 at the first delay, tap t at "
                 "the first delay plus delays 0..t-1; each tap keeps 1 - gain of the sound (2205:0.4,2205:0.2)")
      ->delimiter(',');
  if (transposable) c->add_option("-t,--transpose", a.transpose, "transposition as a ratio num/den of 16-bit terms (3/2)");
  c->add_option("-l,--layout", o.layout, "bank layout 0 to 4 (layout 2 reads 5 sets, the others 11)")
      ->capture_default_str()
      ->check(CLI::Range(0, 4));
  c->add_option("--trace", o.trace, "trace position: nonzero prints the engine's trace texts")->capture_default_str();
  c->add_option("--lib", o.lib, "path of the engine library (default: beside vox, then the installed one)");
  c->add_flag("--force", o.force, "play a background that is not canonical 16-bit mono at --rate, with a warning");
}

void addrender(CLI::App& app, RenderArgs& r, Global& g) {
  ScoreOptions& o = r.o;
  PlayArgs& a = r.a;
  auto* c = app.add_subcommand("render", "play a score file through scorevox (or dryvox) into a WAV file");
  c->add_option("score", o.score, "score file (from vox score compile)")->required()->check(CLI::ExistingFile);
  playoptions(c, o, a, true);
  c->add_flag("--dry", o.dry, "play through dryvox: pitches in hertz, no echo");
  c->add_option("--offset", o.offset, "byte offset of the score in its file")->capture_default_str()->check(CLI::NonNegativeNumber);
  c->add_option("-c,--captions", o.captions, "write the captions with their times (.vtt WebVTT, .srt SubRip)");
  c->add_option("--caption-format", o.captionformat, "caption file format, when the name does not say")
      ->check(CLI::IsMember({"vtt", "srt"}));
  c->callback([&o = r.o, &a = r.a, &g] {
    o.echo = taps(a.echo, SCOREVOX_TAIL_SIZE);
    if (o.dry && !o.echo.empty()) throw Error("--echo: dryvox has no echo");
    if (!a.transpose.empty()) ratio(a.transpose, o.transnum, o.transden);
    o.progress = progresswanted(g);
    report(g, renderscore(o), o.output + (o.captions.empty() ? "" : " and " + o.captions));
  });
}

void addblocks(CLI::App& app, BlocksArgs& b, Global& g) {
  BlockOptions& o = b.o;
  PlayArgs& a = b.a;
  auto* c = app.add_subcommand("render-blocks", "play a text file of score blocks through blockvox, one call per line");
  c->add_option("blocks", o.blocks, "text file of blocks, one per line")->required()->check(CLI::ExistingFile);
  playoptions(c, o, a, false);
  c->callback([&o = b.o, &a = b.a, &g] {
    o.echo = taps(a.echo, BLOCKVOX_TAIL_SIZE);
    o.progress = progresswanted(g);
    report(g, renderblocks(o), o.output);
  });
}

// Text to standard output unless a file is named.
void emit(const std::string& out, const std::string& text) { writefile(out.empty() ? "-" : out, text); }

void addscore(CLI::App& app, ScoreArgs& a) {
  auto* score = app.add_subcommand("score", "the text form of score files");
  score->require_subcommand(1);
  auto* compile = score->add_subcommand("compile", "text to a binary score file");
  compile->add_option("text", a.in, "score text")->required()->check(CLI::ExistingFile);
  compile->add_option("-o,--output", a.out, "score file to write")->required();
  compile->callback([&a] {
    checkistext(a.in, "score text");
    writefile(a.out, compilescore(readtext(a.in), a.in));
  });
  auto* show = score->add_subcommand("show", "a binary score file as text");
  show->add_option("file", a.in, "score file")->required()->check(CLI::ExistingFile);
  show->add_option("--offset", a.offset, "byte offset of the score in its file")->check(CLI::NonNegativeNumber);
  show->add_option("-o,--output", a.out, "text file to write (default: standard output)");
  show->callback([&a] {
    notext(a.in, "a score file");
    emit(a.out, showscore(readfile(a.in), a.offset, a.in));
  });
}

void addbank(CLI::App& app, BankArgs& a) {
  auto* bank = app.add_subcommand("bank", "the text form of wavetable banks");
  bank->require_subcommand(1);
  auto* build = bank->add_subcommand("build", "text (sample lists, harmonic recipes) to a bank file");
  build->add_option("text", a.in, "bank text")->required()->check(CLI::ExistingFile);
  build->add_option("-o,--output", a.out, "bank file to write")->required();
  build->callback([&a] {
    checkistext(a.in, "bank text");
    writefile(a.out, encodebank(parsebank(readtext(a.in), a.in)));
  });
  auto* show = bank->add_subcommand("show", "a bank file as text");
  show->add_option("file", a.in, "bank file")->required()->check(CLI::ExistingFile);
  show->add_option("-l,--layout", a.layout, "bank layout 0 to 4 (layout 2 holds 5 sets, the others 11)")
      ->capture_default_str()
      ->check(CLI::Range(0, 4));
  show->add_option("-o,--output", a.out, "text file to write (default: standard output)");
  show->callback([&a] {
    notext(a.in, "a bank file");
    emit(a.out, showbank(decodebank(readfile(a.in), layoutsets(a.layout), a.in)));
  });
}

void addbackground(CLI::App& app, BackgroundArgs& a, Global& g) {
  auto* bg = app.add_subcommand("background", "background recordings");
  bg->require_subcommand(1);
  auto* import = bg->add_subcommand(
      "import", "any audio file to the 16-bit mono WAV with a 44-byte header that the loaders read");
  import->add_option("audio", a.in, "audio file (WAV, FLAC, Ogg, AIFF, ...)")->required()->check(CLI::ExistingFile);
  import->add_option("-o,--output", a.out, "WAV file to write; - for standard output")->required();
  import->add_option("-r,--rate", a.rate, "resample to this rate (default: keep the file's rate)")->check(CLI::Range(1, 384000));
  import->callback([&a, &g] {
    ImportInfo info;
    const auto samples = importaudio(a.in, a.rate, &info);
    writefile(a.out, canonicalwav(samples, info.outrate));
    g.say(a.in + ": " + std::to_string(info.inframes) + " frames, " + std::to_string(info.channels) + " channel" +
          (info.channels == 1 ? "" : "s") + " at " + std::to_string(info.inrate) + " Hz -> " +
          std::to_string(samples.size()) + " samples at " + std::to_string(info.outrate) + " Hz in " + a.out + "\n");
  });
}

void addhelp(CLI::App& app, HelpArgs& a) {
  auto* help = app.add_subcommand("help", "the format reference: vox help score | bank | blocks | vox");
  help->add_option("topic", a.topic, "score, bank, blocks or vox")->check(CLI::IsMember(referencetopics()));
  help->callback([&a] { std::cout << reference(a.topic); });
}

std::string versiontext() {
  std::string v = "vox " VOX_VERSION;
  for (LibKind k : {LibKind::scorevox, LibKind::dryvox, LibKind::blockvox}) {
    try {
      v += std::string("\n") + libname(k) + ": " + Library(k, "").where();
    } catch (const Error& e) {
      v += std::string("\n") + libname(k) + ": not found (" + e.what() + ")";
    }
  }
  return v;
}

size_t distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// An unknown command word, with the nearest known one; empty when every
// command word is known.
std::string unknowncommand(CLI::App& app, int argc, char** argv) {
  CLI::App* at = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') continue;
    const auto subs = at->get_subcommands([](CLI::App*) { return true; });
    if (subs.empty()) return "";
    CLI::App* next = nullptr;
    std::string nearest;
    size_t best = SIZE_MAX;
    for (CLI::App* s : subs) {
      if (s->get_name() == word) next = s;
      if (distance(word, s->get_name()) < best) best = distance(word, s->get_name()), nearest = s->get_name();
    }
    if (next == nullptr) {
      const std::string path = at == &app ? "" : at->get_name() + " ";
      return "unknown command '" + path + word + "'" +
             (best <= std::max<size_t>(2, word.size() / 2) ? "; did you mean '" + path + nearest + "'?" : "") +
             " (vox --help lists the commands)";
    }
    at = next;
  }
  return "";
}

}  // namespace

int run(int argc, char** argv) {
  CLI::App app{"vox: renders scores through the wavetable engine libraries and builds their input files.\n"
               "Exit status: 0 done, 1 error, 2 usage error, 3 warnings under --strict."};
  app.require_subcommand(1);
  app.fallthrough();
  Args args;
  Global& g = args.g;
  app.add_flag("-q,--quiet", g.quiet, "no summary, no warnings, no progress (errors still print)");
  app.add_flag("--strict", g.strict, "warnings give exit status 3");
  app.set_version_flag("--version", versiontext, "the version of vox and of the engine libraries it loads");
  addrender(app, args.render, g);
  addblocks(app, args.blocks, g);
  addscore(app, args.score);
  addbank(app, args.bank);
  addbackground(app, args.background, g);
  addhelp(app, args.help);

  const std::string unknown = unknowncommand(app, argc, argv);
  if (!unknown.empty()) {
    std::cerr << "vox: " << unknown << "\n";
    return kUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kOk : kUsage;
  } catch (const std::exception& e) {
    std::cerr << "vox: " << e.what() << "\n";
    return kFailed;
  }
  return g.status;
}

}  // namespace voxtool
