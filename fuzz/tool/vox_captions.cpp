// SPDX-License-Identifier: MIT
// Caption writing (`vox render -c captions.vtt|.srt`): arbitrary caption
// texts give a valid WebVTT file and a valid SRT file, as a small validator
// of each format reads them: UTF-8, one cue per caption at its times in
// order for every caption with something to show, no cue broken by the text
// it carries. A caption whose text needs no care (printable UTF-8 lines, none
// blank, no markup characters, no arrow) comes out exactly as it went in.
//
// Input: u8 sample rate choice, u16 samples that the last caption lasts,
// then the captions, each as u16 samples from the previous caption's start
// (0: shown together with it, on a line of its own, as captions at one
// point of the score are) and its text up to a '~' byte, the byte that
// closes a caption in the engine's caption text.
#include <cstring>

#include "captions.h"
#include "toolfuzz.h"

namespace {

using voxtool::Caption;

struct Reader {
  const uint8_t* p;
  size_t n, i = 0;
  uint8_t u8() { return i < n ? p[i++] : 0; }
  uint16_t u16() {
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | u8() << 8);
  }
  bool done() const { return i >= n; }
};

std::vector<Caption> captions(Reader& in, int64_t last) {
  std::vector<Caption> caps;
  int64_t at = 0;
  while (!in.done()) {
    const int64_t gap = in.u16();
    std::string text;
    while (!in.done() && in.p[in.i] != '~') text.push_back(static_cast<char>(in.p[in.i++]));
    ++in.i;
    if (!caps.empty() && gap == 0) {
      caps.back().text += "\n" + text;
      continue;
    }
    at += gap;
    if (!caps.empty()) caps.back().end = at;
    caps.push_back({at, at + last, text});
  }
  return caps;
}

bool utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3Fu);
    }
    static constexpr uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Text that every reader shows as it is.
bool plain(const std::string& t) {
  if (t.empty() || !utf8(t) || t.find("-->") != std::string::npos) return false;
  size_t linestart = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '\n') {
      if (t.find_first_not_of(" \t", linestart) >= i) return false;  // a blank line
      linestart = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') return false;
  }
  return true;
}

// The file's lines, each ended by eol; no other line break may stand in it.
std::vector<std::string> lines(const std::string& f, const std::string& eol) {
  std::vector<std::string> v;
  size_t at = 0;
  for (size_t nl; (nl = f.find(eol, at)) != std::string::npos; at = nl + eol.size()) {
    v.push_back(f.substr(at, nl - at));
    TOOL_CHECK(v.back().find_first_of("\r\n") == std::string::npos, "a stray line break");
  }
  TOOL_CHECK(at == f.size(), "the last line is not ended");
  return v;
}

// "hh:mm:ss<sep>mmm --> hh:mm:ss<sep>mmm": the two times in milliseconds.
bool timing(const std::string& l, char sep, int64_t& a, int64_t& b) {
  auto stamp = [&](size_t& i, int64_t& ms) {
    size_t h = i;
    while (h < l.size() && l[h] >= '0' && l[h] <= '9') ++h;
    if (h - i < 2 || h + 10 > l.size() || l[h] != ':' || l[h + 3] != ':' || l[h + 6] != sep) return false;
    for (size_t k : {h + 1, h + 2, h + 4, h + 5, h + 7, h + 8, h + 9})
      if (l[k] < '0' || l[k] > '9') return false;
    auto num = [&](size_t from, size_t to) { return std::stoll(l.substr(from, to - from)); };
    const int64_t mm = num(h + 1, h + 3), ss = num(h + 4, h + 6);
    if (mm > 59 || ss > 59) return false;
    ms = ((num(i, h) * 60 + mm) * 60 + ss) * 1000 + num(h + 7, h + 10);
    i = h + 10;
    return true;
  };
  size_t i = 0;
  if (!stamp(i, a) || l.compare(i, 5, " --> ") != 0) return false;
  i += 5;
  return stamp(i, b) && i == l.size();
}

struct Cue {
  int64_t start, end;
  std::vector<std::string> text;
};

// The cues of the file's blocks from line `from` on; an index line (SRT) or
// an identifier (WebVTT) before the timing line is allowed.
std::vector<Cue> cues(const std::vector<std::string>& ls, size_t from, char sep, bool srt) {
  std::vector<Cue> v;
  size_t i = from;
  while (i < ls.size()) {
    if (ls[i].empty()) {
      ++i;
      continue;
    }
    Cue c{};
    if (srt) {
      TOOL_CHECK(ls[i] == std::to_string(v.size() + 1), "SRT index line '" + ls[i] + "'");
      ++i;
    } else if (ls[i].find("-->") == std::string::npos) {
      ++i;  // a cue identifier
    }
    TOOL_CHECK(i < ls.size() && timing(ls[i], sep, c.start, c.end), "timing line expected: '" + (i < ls.size() ? ls[i] : "") + "'");
    TOOL_CHECK(c.start <= c.end && (v.empty() || c.start >= v.back().start));
    for (++i; i < ls.size() && !ls[i].empty(); ++i) {
      TOOL_CHECK(ls[i].find("-->") == std::string::npos, "an arrow in the text: '" + ls[i] + "'");
      c.text.push_back(ls[i]);
    }
    if (srt) TOOL_CHECK(!c.text.empty(), "an SRT cue without text");
    v.push_back(c);
  }
  return v;
}

// The WebVTT payload's markup characters: '<' starts a tag and '&' a
// character reference; the file writes neither of its own.
void checkvttmarkup(const Cue& c) {
  for (const std::string& l : c.text)
    for (size_t k = 0; k < l.size(); ++k) {
      TOOL_CHECK(l[k] != '<', "a '<' in a cue: '" + l + "'");
      if (l[k] == '&')
        TOOL_CHECK(l.compare(k, 5, "&amp;") == 0 || l.compare(k, 4, "&lt;") == 0 || l.compare(k, 4, "&gt;") == 0,
                   "a bare '&' in a cue: '" + l + "'");
    }
}

void checkfile(const std::string& f, const std::vector<Caption>& caps, int32_t rate, bool srt) {
  TOOL_CHECK(utf8(f), "not UTF-8");
  TOOL_CHECK(f.find('\0') == std::string::npos);
  const std::vector<std::string> ls = lines(f, srt ? "\r\n" : "\n");
  size_t from = 0;
  if (!srt) {
    TOOL_CHECK(ls.size() >= 2 && ls[0] == "WEBVTT" && ls[1].empty(), "no WEBVTT header");
    from = 2;
  }
  const std::vector<Cue> got = cues(ls, from, srt ? ',' : '.', srt);
  size_t k = 0;
  for (const Caption& cap : caps) {
    // A caption with nothing to show has no cue; every other one has its own.
    // (A control character, a carriage return too, shows as U+FFFD.)
    if (cap.text.find_first_not_of(" \t\n") == std::string::npos) continue;
    TOOL_CHECK(k < got.size(), "the caption '" + cap.text + "' is missing");
    const Cue& c = got[k++];
    TOOL_CHECK(c.start == cap.start * 1000 / rate && c.end == cap.end * 1000 / rate);
    if (!srt) checkvttmarkup(c);
    if (plain(cap.text)) {
      std::string joined;
      for (const std::string& l : c.text) joined += (joined.empty() ? "" : "\n") + l;
      TOOL_CHECK(joined == cap.text, "'" + joined + "' for '" + cap.text + "'");
    }
  }
  TOOL_CHECK(k == got.size(), "cues that no caption made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr int32_t rates[4] = {8000, 11025, 22050, 44100};
  Reader in{data, size};
  const int32_t rate = rates[in.u8() & 3];
  const int64_t last = 1 + int64_t{in.u16()};
  const std::vector<Caption> caps = captions(in, last);
  checkfile(voxtool::captionfile(caps, rate, false), caps, rate, false);
  checkfile(voxtool::captionfile(caps, rate, true), caps, rate, true);
  return 0;
}
