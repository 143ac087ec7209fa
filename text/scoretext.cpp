// SPDX-License-Identifier: MIT
#include "scoretext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "nearest.h"
#include "numbers.h"
#include "voxdefs.h"

namespace voxtool {

namespace {

// Short names for the format's constants; kTopSet is the highest wavetable set a note may name,
// one below VOX_SETS.
constexpr int kEnd = VOX_EVENT_END_OF_SCORE;
constexpr int kCaption = VOX_EVENT_CAPTION;
constexpr int kPhrase = VOX_EVENT_END_OF_PHRASE;
constexpr int kRest = VOX_EVENT_REST;
constexpr int kMaxSegs = VOX_MAX_SEGMENTS;
constexpr int kCaptionClose = VOX_CAPTION_END;
constexpr long kStreamLimit = VOX_STREAM_LIMIT;
constexpr long kTopSet = VOX_SETS - 1;

struct Token {
  std::string text;
  int line = 0;
  bool quoted = false;
};

// Splits text into words and quoted caption texts, each with its line.
class Tokenizer {
 public:
  // Holds references to the text and the name, so both must outlive the tokenizer; tokenize uses
  // it within one call.
  Tokenizer(const std::string& text, const std::string& name, int firstline)
      : text_(text), name_(name), line_(firstline) {}

  // Lines are counted only here: a comment stops before its newline and quoted text refuses one,
  // so every token keeps the line it starts on.
  std::vector<Token> run() {
    std::vector<Token> out;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++i_;
      } else if (c == '#') {
        comment();
      } else if (c == '"') {
        out.push_back(quoted());
      } else {
        out.push_back(word());
      }
    }
    return out;
  }

 private:
  // From # to the end of the line.
  void comment() {
    while (i_ < text_.size() && text_[i_] != '\n') ++i_;
  }

  // A word ends at a space or a quote. A # inside a word is part of it (C#5);
  // a comment begins a word.
  Token word() {
    Token t{"", line_, false};
    while (i_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[i_])) && text_[i_] != '"')
      t.text.push_back(text_[i_++]);
    return t;
  }

  // "text" on one line, with escapes.
  Token quoted() {
    Token t{"", line_, true};
    ++i_;
    for (;;) {
      if (i_ >= text_.size() || text_[i_] == '\n') fail("caption text is not closed by \"");
      const char d = text_[i_++];
      if (d == '"') return t;
      // A backslash sequence adds exactly one char, which \xNN lets be any byte.
      t.text.push_back(d == '\\' ? escape() : d);
    }
  }

  // The character after a backslash: \xNN, \n, \" or \\.
  char escape() {
    if (i_ >= text_.size()) fail("caption text is not closed by \"");
    const char e = text_[i_++];
    if (e == 'x') return hexbyte();
    if (e == 'n') return '\n';
    if (e == '"' || e == '\\') return e;
    fail(std::string("unknown escape \\") + e + " in caption text (use \\\" \\\\ \\n \\xNN)");
  }

  char hexbyte() {
    // Both digits must exist before either is read; hexdigit then refuses any that is not
    // hexadecimal.
    if (i_ + 2 > text_.size()) fail("\\x needs two hexadecimal digits");
    const int hi = hexdigit(text_[i_]);
    const int lo = hexdigit(text_[i_ + 1]);
    i_ += 2;
    return static_cast<char>(hi * 16 + lo);
  }

  int hexdigit(char h) const {
    if (h >= '0' && h <= '9') return h - '0';
    h = static_cast<char>(std::tolower(static_cast<unsigned char>(h)));
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    fail("\\x needs two hexadecimal digits");
  }

  [[noreturn]] void fail(const std::string& what) const { throw Error(name_, line_, what); }

  const std::string& text_;
  const std::string& name_;
  int line_;
  size_t i_ = 0;
};

std::vector<Token> tokenize(const std::string& text, const std::string& name, int firstline) {
  return Tokenizer(text, name, firstline).run();
}

// Whole numbers beyond every range of the format are clamped to one beyond
// them, so that the range checks name them.
bool integer(const std::string& s, long& v) {
  const auto n = wholenumber(s);
  if (!n) return false;
  v = static_cast<long>(std::clamp<long long>(*n, -1000000000LL, 1000000000LL));
  return true;
}

struct Segment {
  long pitch = 0;
  long steady = 0;
  long glide = 0;  // glide to the next segment; unused for the last
};

// code is set by next, and for a note it is kRest plus the segment count, so a two-segment note
// has kRest + 2; the other fields matter only to the events that fill them.
struct Event {
  int code = 0;  // 139, 148, 149, 150, 151..170
  int line = 0;
  long rest = 0;
  long level = 0, set = 0;
  std::vector<Segment> segs;
  std::string caption;
};

// Parses the events of the text. `blocks` accepts `mark` (a lone 148) instead
// of captions with text.
class Parser {
 public:
  // `firstline`: the number of the text's first line, for messages.
  Parser(const std::string& text, const std::string& name, PitchUnit unit, bool blocks, int firstline = 1)
      : toks_(tokenize(text, name, firstline)), name_(name), unit_(unit), blocks_(blocks) {}

  bool done() const { return i_ >= toks_.size(); }
  PitchUnit unit() const { return unit_; }
  int line() const { return done() ? (toks_.empty() ? 1 : toks_.back().line) : toks_[i_].line; }

  // Reads one event; returns false for a `unit` directive, which it applies.
  bool next(Event& ev) {
    const Token& t = take("an event");
    ev = Event{};
    ev.line = t.line;
    const std::string& w = t.text;
    if (t.quoted) fail(t, "caption text must follow the word caption");
    if (w == "unit") {
      // A unit directive yields no event; callers skip it and read on, and the new unit holds for
      // the pitches after it.
      setunit();
      return false;
    }
    // mark and caption are each known in one mode only; in the other mode they fall to the
    // unknown-event message.
    if (w == "end")
      ev.code = kEnd;
    else if (w == "phrase")
      ev.code = kPhrase;
    else if (w == "mark" && blocks_)
      ev.code = kCaption;
    else if (w == "caption" && !blocks_)
      caption(ev);
    else if (w == "rest")
      rest(ev);
    else if (w == "note")
      note(ev, t);
    else
      fail(t, "unknown event '" + w + "'" +
                  didyoumean(w, blocks_ ? std::vector<std::string>{"rest", "note", "phrase", "end", "mark"}
                                        : std::vector<std::string>{"rest", "note", "phrase", "end", "caption", "unit"}) +
                  " (expected " + (blocks_ ? "rest, note, phrase, end, mark" : "rest, note, phrase, end, caption, unit") +
                  ")");
    return true;
  }

  // unit tenths | unit hz
  void setunit() {
    const Token& u = take("a pitch unit (tenths or hz)");
    if (u.text == "tenths")
      unit_ = PitchUnit::tenths;
    else if (u.text == "hz")
      unit_ = PitchUnit::hz;
    else
      fail(u, "unknown pitch unit '" + u.text + "' (use tenths or hz)");
  }

  // caption "text"
  void caption(Event& ev) {
    ev.code = kCaption;
    const Token& c = take("caption text in double quotes");
    if (!c.quoted) fail(c, "caption text must be in double quotes");
    for (char ch : c.text)
      if (ch == '~') fail(c, "caption text cannot hold '~': that byte closes a caption in the score file");
    ev.caption = c.text;
  }

  // rest duration
  void rest(Event& ev) {
    ev.code = kRest;
    ev.rest = number(take("a rest duration"), "rest duration");
  }

  // note level set segments...
  void note(Event& ev, const Token& t) {
    // Level and set are read here without limits; the score and block encoders check them, each
    // against its own range.
    ev.level = number(take("a note level"), "note level");
    ev.set = number(take("a wavetable set"), "wavetable set");
    segments(ev);
    if (ev.segs.size() > kMaxSegs) fail(t, "a note has " + std::to_string(ev.segs.size()) + " segments, at most 20");
    ev.code = kRest + static_cast<int>(ev.segs.size());
  }

  // The segments of a note: pitch@steady, each joined to the next by a
  // glide >d. A glide must lead to a segment, and segments need their glide.
  void segments(Event& ev) {
    // Reads pitch@steady, then, as long as the next word starts with '>', a glide and the segment
    // it leads to; the glide is stored on the segment before it.
    for (;;) {
      const Token& s = take("a segment pitch@steady");
      ev.segs.push_back(segment(s));
      if (!ahead('>')) {
        // A word holding '@' right after a segment, with no glide before it, would be a second
        // segment; i_ stays on it so both messages can name it.
        if (ahead('@')) {
          // The segment's own fault first: the glide that the message
          // suggests would only lead to it.
          segment(toks_[i_]);
          fail(toks_[i_], "'" + toks_[i_].text + "' follows the segment '" + s.text + "' without a glide: write '" +
                              s.text + " >0 " + toks_[i_].text + "' (>0 for a jump, >10 for a glide of 10 cs)");
        }
        return;
      }
      const Token& g = toks_[i_++];
      if (!integer(g.text.substr(1), ev.segs.back().glide)) fail(g, "bad glide duration '" + g.text + "' (use >10)");
      if (!ahead('@'))
        fail(g, "the glide '" + g.text + "' after '" + s.text +
                    "' leads to no segment: remove it, or add the pitch@steady it glides to");
    }
  }

  // One segment, pitch@steady.
  Segment segment(const Token& s) {
    // The text before the first '@' is the pitch, a number or a note name in the current unit; the
    // rest is the steady duration. "A4@50" gives 440 in hz or 4400 in tenths.
    const auto at = s.text.find('@');
    if (s.quoted || at == std::string::npos)
      fail(s, "expected a segment pitch@steady (such as 4400@50 or A4@50), found '" + s.text + "'");
    Segment seg;
    seg.pitch = pitch(s, s.text.substr(0, at));
    if (!integer(s.text.substr(at + 1), seg.steady)) fail(s, "bad steady duration in '" + s.text + "'");
    return seg;
  }

  // Whether the next token is a word that holds `c` (at its start for '>').
  bool ahead(char c) const {
    if (done() || toks_[i_].quoted || toks_[i_].text.empty()) return false;
    const std::string& t = toks_[i_].text;
    // For '>' only the first character counts; a token starting with '>' never matches another
    // character, so ">5" is always a glide, not a segment.
    return c == '>' ? t[0] == '>' : t[0] != '>' && t.find(c) != std::string::npos;
  }

  [[noreturn]] void fail(int line, const std::string& what) const {
    throw Error(name_, line, what);
  }
  [[noreturn]] void fail(const Token& t, const std::string& what) const { fail(t.line, what); }

 private:
  const Token& take(const char* what) {
    // Running out of tokens names what was expected: "note 3" at the end of the text asks for a
    // wavetable set.
    if (done()) fail(line(), std::string("the text ends where ") + what + " is expected");
    return toks_[i_++];
  }
  long number(const Token& t, const char* what) {
    long v = 0;
    if (t.quoted || !integer(t.text, v)) fail(t, std::string("expected a whole number as ") + what + ", found '" + t.text + "'");
    return v;
  }
  long pitch(const Token& t, const std::string& s) {
    long v = 0;
    if (integer(s, v) || notename(s, unit_, v)) return v;
    fail(t, "bad pitch '" + s + "' (a whole number or a note name such as A4, C#5, Bb3)");
  }

  std::vector<Token> toks_;
  size_t i_ = 0;
  std::string name_;
  PitchUnit unit_;
  bool blocks_;
};

// Shared by the score and block encoders, which check ranges after parsing, so that each can apply
// its own limits.
void check(const Parser& p, int line, long v, long lo, long hi, const char* what) {
  if (v < lo || v > hi)
    p.fail(line, std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
                     std::to_string(hi));
}

// The inverse of the tokenizer's escapes: quote and backslash are escaped, printable ASCII is
// kept, and every other byte, newline included, becomes \xNN, which quoted reads back as the same
// byte.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

// Uses MIDI numbering with A4 = 69 at 440 Hz, so midi = (octave+1)*12 + semitone. C#5 gives 6*12+1
// = 73 and 440*2^(4/12) ≈ 554.37, which rounds to 554 in hz or 5544 in tenths.
bool notename(const std::string& s, PitchUnit unit, long& pitch) {
  static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (s.size() < 2) return false;
  const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  // Only an uppercase letter A..G starts a name, so "b3" is not B3; a lowercase 'b' after the
  // letter is the flat.
  if (l < 'A' || l > 'G' || s[0] != l) return false;
  int semi = steps[l - 'A'];
  size_t i = 1;
  // Accidentals may cross the octave: Cb4 gives semitone -1, the B of octave 3.
  if (s[i] == '#') {
    ++semi;
    ++i;
  } else if (s[i] == 'b') {
    --semi;
    ++i;
  }
  long octave = 0;
  // integer accepts a leading '+', which a note name may not have; octaves run from -1 to 9, so
  // C-1 is midi 0 and G9 is midi 127.
  if (i >= s.size() || !integer(s.substr(i), octave) || s[i] == '+' || octave < -1 || octave > 9) return false;
  const double midi = static_cast<double>((octave + 1) * 12 + semi);
  const double hz = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
  pitch = std::lround(unit == PitchUnit::tenths ? hz * 10.0 : hz);
  return true;
}

namespace {

// Appends one event to the score file's bytes; returns the stream entries it
// takes.
long encode(const Parser& p, int line, const Event& ev, Bytes& out) {
  // Big-endian, the high byte first: a head word of 302 becomes 1, 46.
  auto put16 = [&](long v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v & 0xFF));
  };
  switch (ev.code) {
    case kEnd:
      // The return counts stream entries, not bytes: end and captions take none, phrase one, rest
      // two.
      out.push_back(kEnd);
      return 0;
    case kPhrase:
      out.push_back(kPhrase);
      return 1;
    case kCaption:
      out.push_back(kCaption);
      // Each caption byte is stored plus 124, wrapping at 256, and showscore subtracts it again;
      // '~' (126) would give 250, the byte showscore reads as the caption's close.
      for (char c : ev.caption) out.push_back(static_cast<unsigned char>(static_cast<unsigned char>(c) + 124));
      out.push_back(kCaptionClose);
      return 0;
    case kRest:
      check(p, line, ev.rest, 0, 255, "rest duration");
      out.push_back(kRest);
      out.push_back(static_cast<unsigned char>(ev.rest));
      return 2;
    default:
      break;
  }
  // Notes are range-checked only here, after parsing, and the message carries the line where the
  // note began.
  check(p, line, ev.set, 0, kTopSet, "wavetable set");
  check(p, line, ev.level, 0, 655, "note level");
  out.push_back(static_cast<unsigned char>(ev.code));
  // Level and set share one 16-bit word: level 3 with set 2 gives 302.
  put16(ev.level * 100 + ev.set);
  for (size_t s = 0; s < ev.segs.size(); ++s) {
    const Segment& g = ev.segs[s];
    check(p, line, g.pitch, 0, 65535, "pitch");
    check(p, line, g.steady, 0, 255, "steady duration");
    put16(g.pitch);
    out.push_back(static_cast<unsigned char>(g.steady));
    if (s + 1 < ev.segs.size()) {
      check(p, line, g.glide, 0, 255, "glide duration");
      out.push_back(static_cast<unsigned char>(g.glide));
    }
  }
  // One entry for the event byte, one for the head word and three per segment, less the last
  // segment's missing glide: a two-segment note takes 7.
  return 3 * static_cast<long>(ev.segs.size()) + 1;
}

std::string toolong(long n, const char* what) {
  return "the score is too long: " + std::string(what) + " stream position " + std::to_string(n) +
         "; the loaders begin events only below " + std::to_string(kStreamLimit) +
         " (split the piece into several score files, or play it as blocks)";
}

// A note of the score as the checks see it, counted as vox counts them.
NoteAt noteat(const Event& ev, int64_t phrase, int64_t note) {
  NoteAt n{.phrase = phrase, .note = note, .head = static_cast<int32_t>(ev.level * 100 + ev.set), .pitches = {}};
  for (const Segment& g : ev.segs) n.pitches.push_back(static_cast<int32_t>(g.pitch));
  return n;
}

}  // namespace

// Each event the parser yields is checked against the score's rules, encoded, and counted in n,
// which follows the loader's stream position; notes are reported only after they encode without
// error.
Bytes compilescore(const std::string& text, const std::string& name, PitchUnit unit, std::vector<NoteAt>* notes) {
  Parser p(text, name, unit, false);
  Bytes out;
  long n = 0;             // stream position, as the loader will count it
  int openline = 0;       // line of the first note or rest since the last phrase
  bool phrased = false;   // a phrase has ended
  bool ended = false;
  int64_t phrase = 1, note = 0;  // the phrase and the note in it, for the checks
  while (!p.done()) {
    const int line = p.line();
    Event ev;
    if (!p.next(ev)) continue;
    if (ended) p.fail(line, "an event after the end of the score");
    // Only the start of an event must lie below the limit; captions take no stream position and
    // are exempt.
    if (ev.code != kCaption && n >= kStreamLimit) p.fail(line, toolong(n, "this event begins at"));
    // openline is nonzero when a rest or note has come since the last phrase; an end here would
    // leave them unclosed.
    if (ev.code == kEnd && openline != 0)
      p.fail(line, "the events from line " + std::to_string(openline) +
                       " on are never played: write 'phrase' before 'end' to close their phrase");
    if (ev.code == kEnd && !phrased) p.fail(line, "the score has no phrase: close each phrase with 'phrase'");
    if (ev.code == kRest || ev.code > kRest) openline = openline != 0 ? openline : line;
    if (ev.code == kPhrase) {
      openline = 0;
      phrased = true;
    }
    ended = ev.code == kEnd;
    n += encode(p, line, ev, out);
    // The phrase count moves on after the phrase byte is encoded, so the notes after it belong to
    // the next phrase, numbered again from 1.
    if (ev.code == kPhrase) {
      ++phrase;
      note = 0;
    }
    if (ev.code > kRest && notes != nullptr) notes->push_back(noteat(ev, phrase, ++note));
  }
  // The message depends on whether the last phrase was closed, in which case only end is missing.
  if (!ended)
    p.fail(p.line(), phrased && openline == 0
                         ? "the score has no 'end': write 'end' after the last phrase"
                         : "the score ends without 'phrase' and 'end': close the last phrase with 'phrase', then "
                           "write 'end'");
  return out;
}

// Walks the bytes from offset as compilescore writes them, counting stream positions the same way,
// and prints the text form; a score that runs out of bytes throws rather than reading past the
// end.
std::string showscore(const Bytes& file, int64_t offset, const std::string& name) {
  std::ostringstream o;
  if (offset < 0) throw Error(name + ": negative score offset");
  size_t i = static_cast<size_t>(offset);
  auto where = [&](size_t at) { return name + ": offset " + std::to_string(at) + ": "; };
  // Every byte an event needs passes through this check, so a truncated event names the offset
  // where it ran out and what it was reading.
  auto byte = [&](size_t at, const char* inside) -> int {
    if (at >= file.size())
      throw Error(where(at) + "the file ends inside " + inside + " (the loader would read past its end)");
    return file[at];
  };
  if (offset > 0) o << "# from byte offset " << offset << "\n";
  long n = 0;
  for (;;) {
    if (n >= kStreamLimit) {
      o << "# the loaders stop here: stream position " << n << " reaches " << kStreamLimit << "\n";
      break;
    }
    if (i >= file.size())
      throw Error(where(i) + "the file ends without the end-of-score byte " + std::to_string(kEnd));
    const size_t at = i;
    const int e = file[i++];
    if (e == kEnd) {
      o << "end\n";
      if (i < file.size()) o << "# " << file.size() - i << " bytes after the end of the score are never read\n";
      break;
    }
    if (e == kPhrase) {
      o << "phrase\n\n";
      ++n;
      continue;
    }
    if (e == kCaption) {
      std::string text;
      for (;;) {
        const int b = byte(i++, "a caption (no closing byte 250)");
        if (b == kCaptionClose) break;
        text.push_back(static_cast<char>(static_cast<unsigned char>(b - 124)));
      }
      for (char c : text)
        if (c == '~') throw Error(where(at) + "caption text holds '~', which the text form cannot express");
      o << "caption " << quote(text) << "\n";
      continue;
    }
    const int segs = e - kRest;
    // segs below 0 covers every code under kRest that is not end, phrase or caption.
    if (segs < 0 || segs > kMaxSegs)
      throw Error(where(at) + "invalid event byte " + std::to_string(e) + " (events are " + std::to_string(kEnd) +
                  ", " + std::to_string(kCaption) + ", " + std::to_string(kPhrase) + ", " + std::to_string(kRest) +
                  " and " + std::to_string(kRest + 1) + " to " + std::to_string(kRest + kMaxSegs) + ")");
    if (segs == 0) {
      o << "rest " << byte(i++, "a rest") << "\n";
      n += 2;
      continue;
    }
    auto get16 = [&]() {
      const int hi = byte(i++, "a note");
      const int lo = byte(i++, "a note");
      return hi * 256 + lo;
    };
    const int head = get16();
    // The head word splits back into level and set: 302 prints as note 3 2.
    o << "note " << head / 100 << " " << head % 100;
    for (int s = 0; s < segs; ++s) {
      // Segment s's pitch sits at stream position n + 2 + 3s, the event being at n and its head at
      // n+1; a segment followed by a glide must not start past the limit.
      if (s + 1 < segs && n + 2 + 3 * s > kStreamLimit)
        throw Error(where(at) + "the score is too long: this note reaches past stream position " +
                    std::to_string(kStreamLimit));
      const int pitch = get16();
      const int steady = byte(i++, "a note");
      o << " " << pitch << "@" << steady;
      if (s + 1 < segs) o << " >" << byte(i++, "a note");
    }
    o << "\n";
    n += 3 * segs + 1;
  }
  return o.str();
}

// One line of text becomes one block of signed 16-bit words: each event's code, then a rest's
// duration, or a note's head word and its pitches, steadies and glides.
std::vector<int16_t> BlockCompiler::line(const std::string& text, int lineno) {
  Parser p(text, name_, unit_, true, lineno);
  std::vector<int16_t> words;
  bool terminated = false;
  while (!p.done()) {
    Event ev;
    const int line = p.line();
    if (!p.next(ev)) continue;
    // phrase or end closes the block, so nothing may follow it on the same line.
    if (terminated) p.fail(line, "an event after the block's end (phrase or end closes a block)");
    auto put = [&](long v, const char* what) {
      check(p, line, v, -32768, 32767, what);
      words.push_back(static_cast<int16_t>(v));
    };
    terminated = ev.code == kEnd || ev.code == kPhrase;
    // Codes below kRest carry no operands and go in as the code alone.
    if (ev.code < kRest) {
      words.push_back(static_cast<int16_t>(ev.code));
      continue;
    }
    words.push_back(static_cast<int16_t>(ev.code));
    if (ev.code == kRest) {
      put(ev.rest, "rest duration");
      continue;
    }
    // Only the set has its own range; the level is bounded by the head word fitting 16 signed
    // bits, so level 328 (32800 plus the set) is refused.
    check(p, line, ev.set, 0, kTopSet, "wavetable set");
    put(ev.level * 100 + ev.set, "head word (100 x level + set)");
    for (size_t s = 0; s < ev.segs.size(); ++s) {
      // Values need only fit signed 16 bits here, so negative pitches and durations pass, unlike
      // in the score file.
      put(ev.segs[s].pitch, "pitch");
      put(ev.segs[s].steady, "steady duration");
      if (s + 1 < ev.segs.size()) put(ev.segs[s].glide, "glide duration");
    }
  }
  unit_ = p.unit();  // a unit directive holds for the lines after it
  // A line that ends without phrase or end gets a phrase; a line with no events, such as a
  // comment, yields no words and so no block.
  if (!words.empty() && !terminated) words.push_back(kPhrase);
  return words;
}

// Each line is compiled on its own, with the unit carried across lines by the BlockCompiler; lines
// without events give no block, so lines, when given, records the source line of each block, index
// for index.
std::vector<std::vector<int16_t>> compileblocks(const std::string& text, const std::string& name,
                                                std::vector<int>* lines) {
  std::vector<std::vector<int16_t>> blocks;
  BlockCompiler c(name);
  std::istringstream in(text);
  std::string linetext;
  for (int lineno = 1; std::getline(in, linetext); ++lineno) {
    auto words = c.line(linetext, lineno);
    if (words.empty()) continue;
    blocks.push_back(std::move(words));
    if (lines != nullptr) lines->push_back(lineno);
  }
  return blocks;
}

}  // namespace voxtool
