// SPDX-License-Identifier: MIT
#include "captions.h"

#include <algorithm>
#include <cstdio>

namespace voxtool {

std::vector<Caption> captionsof(const std::vector<char>& text, const std::vector<int32_t>& pos,
                                const std::map<int64_t, int64_t>& eventat, int64_t total) {
  // Each caption in the buffer ends with its tilde (the closing byte 250),
  // and no caption holds another: the tildes split them exactly.
  std::vector<Caption> caps;
  size_t t = 0;
  for (size_t k = 0; k < pos.size() && pos[k] >= 0; ++k) {
    std::string s;
    while (t < text.size() && text[t] != '~') s.push_back(text[t++]);
    ++t;
    const auto at = eventat.find(pos[k]);
    const int64_t start = at != eventat.end() ? std::min(at->second, total) : total;
    if (!caps.empty() && caps.back().start == start) {
      caps.back().text += "\n" + s;
      continue;
    }
    caps.push_back({start, total, s});
  }
  for (size_t k = 0; k + 1 < caps.size(); ++k) caps[k].end = caps[k + 1].start;
  // A caption at the very end of the audio would last no time at all.
  while (!caps.empty() && caps.back().start >= caps.back().end) caps.pop_back();
  return caps;
}

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at s[i], or 0.
size_t utf8length(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

// One line of caption text, valid UTF-8 with no control characters; in
// WebVTT with & < > as character references, in SubRip without "-->",
// which a player would take for a timing line.
std::string cleanline(const std::string& line, bool srt) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const size_t n = utf8length(line, i);
    const auto c = static_cast<unsigned char>(line[i]);  // char is unsigned on ARM
    if (n == 0 || (n == 1 && ((c < 32 && c != '\t') || c == 127))) {
      out += kReplacement;
      i += std::max<size_t>(n, 1);
      continue;
    }
    if (!srt && c == '&') out += "&amp;";
    else if (!srt && c == '<') out += "&lt;";
    else if (!srt && c == '>') out += "&gt;";
    else out.append(line, i, n);
    i += n;
  }
  // Until none is left: shortening "--->" makes another arrow.
  for (size_t at; srt && (at = out.find("-->")) != std::string::npos;) out.erase(at, 1);
  return out;
}

std::string stamp(int64_t sample, int32_t rate, bool srt) {
  const int64_t ms = sample * 1000 / rate;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60), srt ? ',' : '.',
                static_cast<long long>(ms % 1000));
  return buf;
}

// The cue's lines: the caption's own lines made safe, without those that
// show nothing (a blank line ends a cue, and a player that trims lines reads
// one of spaces as blank).
std::vector<std::string> cuelines(const std::string& text, bool srt) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (;;) {
    const size_t to = std::min(text.find('\n', from), text.size());
    std::string line = cleanline(text.substr(from, to - from), srt);
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
    if (to == text.size()) return lines;
    from = to + 1;
  }
}

}  // namespace

bool isutf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string captionfile(const std::vector<Caption>& caps, int32_t rate, bool srt) {
  const std::string nl = srt ? "\r\n" : "\n";
  std::string o = srt ? "" : "WEBVTT" + nl + nl;
  size_t n = 0;
  for (const Caption& cap : caps) {
    // A caption with nothing to show has no cue (SubRip has no empty cues);
    // the one before it still ends where it starts.
    const std::vector<std::string> lines = cuelines(cap.text, srt);
    if (lines.empty()) continue;
    o += std::to_string(++n) + nl + stamp(cap.start, rate, srt) + " --> " + stamp(cap.end, rate, srt) + nl;
    for (const std::string& line : lines) o += line + nl;
    o += nl;
  }
  return o;
}

}  // namespace voxtool
