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
#include "nearest.h"
#include "numbers.h"
#include "optionvalues.h"
#include "reference.h"
#include "render.h"
#include "scoretext.h"
#include "scorevox.h"

#ifndef VOX_VERSION
// Must be a string literal, because versiontext pastes it after "vox " by literal concatenation.
#define VOX_VERSION "unknown"
#endif

namespace voxtool {

namespace {

// What every command shares: the global flags and the exit status.
struct Global {
  // Set by --quiet before any callback reads it, since global flags are parsed before the
  // subcommand's callback runs.
  bool quiet = false;
  bool strict = false;
  // Starts at kOk; report raises it to kWarned, and runparsed returns it when parsing succeeds.
  int status = kOk;
  void say(const std::string& text) const {
    if (!quiet) std::cerr << text;
  }
};

// An option's value read by `parse`, its errors named after the option: a
// bad value is a usage error.
template <class F>
auto optionvalue(const char* option, F&& parse) {
  // An Error from `parse` becomes a UsageError prefixed with the option's name, so runparsed
  // answers with kUsage rather than kFailed; the return type is whatever `parse` returns.
  try {
    return parse();
  } catch (const Error& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
}

// The summary and the warnings of a render, and the exit status they give.
// Under --strict the warnings decide the exit status, so they print even
// with --quiet.
void report(Global& g, const Summary& s, const std::string& wrote) {
  g.say(s.text() + "wrote " + wrote + "\n");
  // Only with --strict and at least one warning; then every warning prints even under --quiet,
  // since it decides the exit status.
  const bool failing = !s.warnings.empty() && g.strict;
  for (const auto& w : s.warnings)
    if (failing || !g.quiet) std::cerr << "vox: warning: " << Spool::shown(w) << "\n";
  if (failing) {
    std::cerr << "vox: " << s.warnings.size() << " warning" << (s.warnings.size() == 1 ? "" : "s") << " (--strict)\n";
    // The output is already written; only the exit status changes.
    g.status = kWarned;
  }
}

// Progress is shown only when not quiet and standard error is a terminal.
bool progresswanted(const Global& g) { return !g.quiet && ::isatty(STDERR_FILENO) == 1; }

// The option values of each command, as CLI11 fills them from the command
// line; run() owns them all and each command's callback reads its own.
struct PlayArgs {
  // One string per tap; the comma delimiter splits "2205:0.4,2205:0.2" into two.
  std::vector<std::string> echo;
  // Kept as text and parsed in the render callback, so its errors come out as usage errors named
  // after --transpose.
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
// Every option's storage, in one object that run() holds while parsing; the callbacks keep
// references into it.
struct Args {
  Global g;
  RenderArgs render;
  BlocksArgs blocks;
  ScoreArgs score;
  BankArgs bank;
  BackgroundArgs background;
  HelpArgs help;
};

// The bank and the background, read from copies where they are not files.
void spoolinputs(PlayOptions& o) {
  // The bank and background paths are passed through Spool::path before the render reads them.
  o.bank = Spool::path(o.bank);
  o.background = Spool::path(o.background);
}

// Shared by render and render-blocks; only render is given -t.
void playoptions(CLI::App* c, PlayOptions& o, PlayArgs& a, bool transposable) {
  c->add_option("-o,--output", o.output, "WAV file to write (16-bit mono); - for standard output")->required();
  c->add_option("-b,--bank", o.bank, "wavetable bank file (from vox bank build)")->required();
  c->add_option("-g,--background", o.background, "background recording (from vox background import)")->required();
  // CLI::Range refuses an out-of-range value while parsing, before the callback runs.
  c->add_option("-r,--rate", o.rate, "sample rate in samples per second")
      ->capture_default_str()
      ->check(CLI::Range(kRateRange.lo, kRateRange.hi));
  c->add_option("-e,--envelope", o.envelope, "envelope type 0 to 4")
      ->capture_default_str()
      ->check(CLI::Range(kEnvelopeRange.lo, kEnvelopeRange.hi));
  c->add_option("-w,--weight", o.weight, "weight of the background in the mix; the tone weighs 10")
      ->capture_default_str()
      ->check(CLI::Range(kWeightRange.lo, kWeightRange.hi));
  c->add_option("--echo", a.echo, "echo taps as delay:gain pairs: delays in samples, tap 0 at the first delay, tap t at "
                 "the first delay plus delays 0..t-1; each tap keeps 1 - gain of the sound (2205:0.4,2205:0.2)")
      ->delimiter(',');
  if (transposable) c->add_option("-t,--transpose", a.transpose, "transposition as a ratio num/den of 16-bit terms (3/2)");
  c->add_option("-l,--layout", o.layout, "bank layout 0 to 4 (layout 2 reads 5 sets, the others 11)")
      ->capture_default_str()
      ->check(CLI::Range(kLayoutRange.lo, kLayoutRange.hi));
  c->add_option("--trace", o.trace, "trace position: nonzero prints the engine's trace texts")->capture_default_str();
  c->add_option("--lib", o.lib, "path of the engine library (default: beside vox, then the installed one)");
  c->add_flag("--force", o.force, "play a background that is not canonical 16-bit mono at --rate, with a warning");
}

void addrender(CLI::App& app, RenderArgs& r, Global& g) {
  ScoreOptions& o = r.o;
  PlayArgs& a = r.a;
  auto* c = app.add_subcommand("render", "play a score file through scorevox (or dryvox) into a WAV file");
  c->add_option("score", o.score, "score file (from vox score compile)")->required();
  playoptions(c, o, a, true);
  c->add_flag("--dry", o.dry, "play through dryvox: pitches in hertz, no echo");
  c->add_option("--offset", o.offset, "byte offset of the score in its file")->capture_default_str()->check(CLI::NonNegativeNumber);
  c->add_option("-c,--captions", o.captions, "write the captions with their times (.vtt WebVTT, .srt SubRip)");
  c->add_option("--caption-format", o.captionformat, "caption file format, when the name does not say")
      ->check(CLI::IsMember({"vtt", "srt"}));
  // Runs after its options are parsed; the captured references point into Args and Global, which
  // outlive app.parse.
  c->callback([&o = r.o, &a = r.a, &g] {
    // Taps are checked against scorevox's tail size.
    o.echo = optionvalue("--echo", [&] { return taps(a.echo, SCOREVOX_TAIL_SIZE); });
    // With --dry the score goes to dryvox, which takes no taps.
    if (o.dry && !o.echo.empty()) throw UsageError("--echo: dryvox has no echo (leave out --echo, or --dry)");
    if (!a.transpose.empty()) {
      // Without -t, transnum and transden keep their defaults from ScoreOptions.
      const Ratio t = optionvalue("--transpose", [&] { return ratio(a.transpose); });
      o.transnum = t.num;
      o.transden = t.den;
    }
    // A format with no caption file to write is a usage error.
    if (!o.captionformat.empty() && o.captions.empty())
      throw UsageError("--caption-format: no captions are written; name their file with -c");
    // The output and the captions file are checked against the inputs as given on the command
    // line, before Spool::path replaces those paths.
    const std::vector<Named> inputs = {{"the score", o.score}, {"the bank (-b)", o.bank}, {"the background (-g)", o.background}};
    notaninput(o.output, "-o", inputs);
    if (!o.captions.empty()) notaninput(o.captions, "-c", inputs);
    spoolinputs(o);
    // spoolinputs covers only the bank and background, so the score is passed through Spool::path
    // here.
    o.score = Spool::path(o.score);
    o.progress = progresswanted(g);
    // The summary names the captions file too when one is written.
    report(g, renderscore(o), o.output + (o.captions.empty() ? "" : " and " + o.captions));
  });
}

void addblocks(CLI::App& app, BlocksArgs& b, Global& g) {
  BlockOptions& o = b.o;
  PlayArgs& a = b.a;
  auto* c = app.add_subcommand("render-blocks", "play a text file of score blocks through blockvox, one call per line");
  c->add_option("blocks", o.blocks, "text file of blocks, one per line")->required();
  playoptions(c, o, a, false);
  c->callback([&o = b.o, &a = b.a, &g] {
    // Taps are checked against blockvox's tail size; render-blocks takes no transposition.
    o.echo = optionvalue("--echo", [&] { return taps(a.echo, BLOCKVOX_TAIL_SIZE); });
    notaninput(o.output, "-o", {{"the blocks", o.blocks}, {"the bank (-b)", o.bank}, {"the background (-g)", o.background}});
    spoolinputs(o);
    o.blocks = Spool::path(o.blocks);
    o.progress = progresswanted(g);
    report(g, renderblocks(o), o.output);
  });
}

// `score compile`, `bank build`: a text form (`what`) to its binary file.
template <class F>
void compiletext(const std::string& path, const std::string& out, const char* what, F compile) {
  // Checks the output against the input, spools the input, tests that it is text, and compiles
  // under the spooled path, which messages then carry.
  notaninput(out, "-o", {{std::string("the ") + what, path}});
  const std::string in = Spool::path(path);
  checkistext(in, what);
  writefile(out, compile(readtext(in), in));
}

// `score show`, `bank show`: a binary file (`what`) as text, on standard
// output unless a file is named.
template <class F>
void showbinary(const std::string& path, const std::string& out, const char* what, F show) {
  // No -o means standard output ("-"), both for the check against the input and for the write.
  notaninput(out.empty() ? "-" : out, "-o", {{std::string("the ") + what, path}});
  const std::string in = Spool::path(path);
  notext(in, (std::string("a ") + what).c_str());
  writefile(out.empty() ? "-" : out, show(in));
}

void addscore(CLI::App& app, ScoreArgs& a) {
  auto* score = app.add_subcommand("score", "the text form of score files");
  // A bare `vox score` is a usage error: one of compile or show is required.
  score->require_subcommand(1);
  auto* compile = score->add_subcommand("compile", "text to a binary score file");
  compile->add_option("text", a.in, "score text")->required();
  compile->add_option("-o,--output", a.out, "score file to write")->required();
  compile->callback([&a] {
    compiletext(a.in, a.out, "score text", [](const std::string& text, const std::string& name) {
      // Compiled with the default unit, tenths; the collected notes are not asked for.
      return compilescore(text, name);
    });
  });
  auto* show = score->add_subcommand("show", "a binary score file as text");
  show->add_option("file", a.in, "score file")->required();
  // No default is captured, so the help shows none; the value stays 0 unless given.
  show->add_option("--offset", a.offset, "byte offset of the score in its file")->check(CLI::NonNegativeNumber);
  show->add_option("-o,--output", a.out, "text file to write (default: standard output)");
  show->callback([&a] {
    // The whole file is read; showscore starts at the offset within it.
    showbinary(a.in, a.out, "score file", [&a](const std::string& in) { return showscore(readfile(in), a.offset, in); });
  });
}

void addbank(CLI::App& app, BankArgs& a) {
  auto* bank = app.add_subcommand("bank", "the text form of wavetable banks");
  bank->require_subcommand(1);
  auto* build = bank->add_subcommand("build", "text (sample lists, harmonic recipes) to a bank file");
  build->add_option("text", a.in, "bank text")->required();
  build->add_option("-o,--output", a.out, "bank file to write")->required();
  build->callback([&a] {
    compiletext(a.in, a.out, "bank text", [](const std::string& text, const std::string& name) {
      return encodebank(parsebank(text, name));
    });
  });
  auto* show = bank->add_subcommand("show", "a bank file as text");
  show->add_option("file", a.in, "bank file")->required();
  show->add_option("-l,--layout", a.layout, "bank layout 0 to 4 (layout 2 holds 5 sets, the others 11)")
      ->capture_default_str()
      ->check(CLI::Range(kLayoutRange.lo, kLayoutRange.hi));
  show->add_option("-o,--output", a.out, "text file to write (default: standard output)");
  show->callback([&a] {
    showbinary(a.in, a.out, "bank file", [&a](const std::string& in) {
      // The layout is checked against the file before it is decoded with that layout's sets.
      checkbanklayout(in, a.layout);
      return showbank(decodebank(readfile(in), layoutsets(a.layout), in));
    });
  });
}

void addbackground(CLI::App& app, BackgroundArgs& a, Global& g) {
  auto* bg = app.add_subcommand("background", "background recordings");
  bg->require_subcommand(1);
  auto* import = bg->add_subcommand(
      "import", "any audio file to the 16-bit mono WAV with a 44-byte header that the loaders read");
  import->add_option("audio", a.in, "audio file (WAV, FLAC, Ogg, AIFF, ...)")->required();
  import->add_option("-o,--output", a.out, "WAV file to write; - for standard output")->required();
  import->add_option("-r,--rate", a.rate, "resample to this rate, as vox render plays (default: keep the file's rate)")
      ->check(CLI::Range(kRateRange.lo, kRateRange.hi));
  import->callback([&a, &g] {
    // The output must not be the audio file it reads.
    notaninput(a.out, "-o", {{"the audio file", a.in}});
    ImportInfo info;
    // With no -r, a.rate is 0 and the file's rate is kept; info.outrate then holds the rate
    // actually written into the header.
    const auto samples = importaudio(Spool::path(a.in), a.rate, &info);
    writefile(a.out, canonicalwav(samples, info.outrate));
    // Reports the input's frames, channels and rate, and the samples written, unless --quiet.
    g.say(a.in + ": " + std::to_string(info.inframes) + " frames, " + std::to_string(info.channels) + " channel" +
          (info.channels == 1 ? "" : "s") + " at " + std::to_string(info.inrate) + " Hz -> " +
          std::to_string(samples.size()) + " samples at " + std::to_string(info.outrate) + " Hz in " + a.out + "\n");
  });
}

// The format reference, or a command's options for the commands that have
// no page of their own (vox help render is vox render --help).
void addhelp(CLI::App& app, HelpArgs& a) {
  // These commands have no reference page; help on them prints their --help text.
  static const std::vector<std::string> commands = {"render", "render-blocks", "background"};
  std::vector<std::string> topics = referencetopics();
  // The accepted topics are the reference topics plus these commands, so IsMember lets either
  // through.
  topics.insert(topics.end(), commands.begin(), commands.end());
  auto* help = app.add_subcommand("help", "the format reference: vox help score | bank | blocks | vox; "
                                          "a command's options: vox help render | render-blocks | background");
  help->add_option("topic", a.topic, "score, bank, blocks, vox, render, render-blocks or background")
      ->check(CLI::IsMember(topics));
  // &app stays valid while the callback runs, since run() holds app through parsing.
  help->callback([&a, &app] {
    if (std::find(commands.begin(), commands.end(), a.topic) != commands.end())
      std::cout << app.get_subcommand(a.topic)->help("vox");
    else
      std::cout << reference(a.topic);
  });
}

std::string versiontext() {
  std::string v = "vox " VOX_VERSION;
  // Every library is looked for even when one fails; a failure is printed with its reason instead
  // of ending the version output.
  for (LibKind k : {LibKind::scorevox, LibKind::dryvox, LibKind::blockvox}) {
    try {
      v += std::string("\n") + libname(k) + ": " + Library(k, "").where();
    } catch (const Error& e) {
      v += std::string("\n") + libname(k) + ": not found (" + e.what() + ")";
    }
  }
  return v;
}

// An unknown command word, with the nearest known one; empty when every
// command word is known.
std::string unknowncommand(CLI::App& app, int argc, char** argv) {
  // Walks the command words from the top; words beginning with '-' and empty words are skipped.
  CLI::App* at = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') continue;
    const auto subs = at->get_subcommands([](CLI::App*) { return true; });
    // A command with no subcommands has been reached, so the remaining words are its arguments,
    // not commands.
    if (subs.empty()) return "";
    CLI::App* next = nullptr;
    std::vector<std::string> names;
    for (CLI::App* s : subs) {
      if (s->get_name() == word) next = s;
      names.push_back(s->get_name());
    }
    if (next == nullptr) {
      // Only the parent's name is shown: `vox score compil` gives "unknown command 'score compil';
      // did you mean 'score compile'?".
      const std::string path = at == &app ? "" : at->get_name() + " ";
      const std::string near = nearest(word, names);
      return "unknown command '" + path + word + "'" + (near.empty() ? "" : "; did you mean '" + path + near + "'?") +
             " (vox --help lists the commands)";
    }
    at = next;
  }
  return "";
}

// The long options known where `at` stands on the command line, without
// their dashes: its own and those of the commands above it.
std::vector<std::string> longoptions(CLI::App* at) {
  std::vector<std::string> names;
  // From the current command up through its parents, as options given higher up are still accepted
  // there.
  for (CLI::App* a = at; a != nullptr; a = a->get_parent())
    for (const CLI::Option* o : a->get_options())
      for (const std::string& n : o->get_lnames()) names.push_back(n);
  return names;
}

// An unknown long option, with the nearest known one; empty when every long
// option is known. Words after "--", and values that are numbers, are not
// options.
std::string unknownoption(CLI::App& app, int argc, char** argv) {
  CLI::App* at = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // After "--" every word is an argument, so nothing more is checked.
    if (word == "--") return "";
    // A word naming a subcommand of the current command moves there; any other plain word is a
    // value and is skipped.
    if (word.empty() || word[0] != '-') {
      for (CLI::App* sub : at->get_subcommands([](CLI::App*) { return true; }))
        if (sub->get_name() == word) at = sub;
      continue;
    }
    // Only double-dash words are checked, so short options are left to CLI11; numeric values are
    // not taken for options.
    if (word.rfind("--", 0) != 0 || realnumber(word)) continue;
    const std::string option = word.substr(2);
    // Drops an inline value: "--rat=8000" is checked as "rat".
    const std::string name = option.substr(0, option.find('='));
    const auto known = longoptions(at);
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::string near = nearest(name, known);
    const std::string command = at == &app ? "vox" : "vox " + at->get_name();
    return "unknown option '--" + name + "'" + (near.empty() ? "" : "; did you mean '--" + near + "'?") + " (" +
           command + " --help lists the options)";
  }
  return "";
}

// Whatever went to standard output reached it: a full disk or a closed pipe
// is an error, not a success.
int flushed(int status) {
  std::cout.flush();
  // A failed write to standard output leaves the stream in a bad state, which turns the status
  // into kFailed.
  if (std::cout.good()) return status;
  std::cerr << "vox: standard output: cannot write\n";
  return kFailed;
}

int runparsed(CLI::App& app, Global& g, int argc, char** argv) {
  // Both checks run before CLI11 parses, so a misspelled command or long option gets a suggestion;
  // the command check comes first.
  for (const std::string& unknown : {unknowncommand(app, argc, argv), unknownoption(app, argc, argv)})
    if (!unknown.empty()) {
      std::cerr << "vox: " << unknown << "\n";
      return kUsage;
    }
  // Lives through parsing, where the callbacks run, so the copies last until runparsed returns.
  const Spool spool;  // the copies of inputs read from pipes, until vox ends
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints CLI11's message; --help and --version give 0, which maps to kOk, and other
    // parse errors to kUsage.
    return app.exit(e) == 0 ? kOk : kUsage;
  } catch (const UsageError& e) {
    std::cerr << "vox: " << Spool::shown(e.what()) << "\n";
    return kUsage;
  } catch (const std::exception& e) {
    std::cerr << "vox: " << Spool::shown(e.what()) << "\n";
    return kFailed;
  }
  // kOk, or kWarned when report found warnings under --strict.
  return g.status;
}

}  // namespace

int run(int argc, char** argv) {
  CLI::App app{"vox: renders scores through the wavetable engine libraries and builds their input files.\n"
               "Exit status: 0 done, 1 error, 2 usage error, 3 warnings under --strict."};
  // `vox` alone is a usage error: some command is required.
  app.require_subcommand(1);
  // Options the subcommand does not know, such as --quiet given after it, pass up to the parent
  // command.
  app.fallthrough();
  Args args;
  Global& g = args.g;
  app.add_flag("-q,--quiet", g.quiet, "no summary, no warnings, no progress (errors still print)");
  app.add_flag("--strict", g.strict, "warnings give exit status 3");
  // versiontext runs only when --version is given, so the engine libraries are looked for only
  // then.
  app.set_version_flag("--version", versiontext, "the version of vox and of the engine libraries it loads");
  addrender(app, args.render, g);
  addblocks(app, args.blocks, g);
  addscore(app, args.score);
  addbank(app, args.bank);
  addbackground(app, args.background, g);
  addhelp(app, args.help);

  // Any status is turned into kFailed if standard output could not be written.
  return flushed(runparsed(app, g, argc, argv));
}

}  // namespace voxtool
