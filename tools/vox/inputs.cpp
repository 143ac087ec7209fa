// SPDX-License-Identifier: MIT
#include "inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "audio.h"
#include "banktext.h"
#include "fileio.h"
#include "voxdefs.h"
#include "wavcheck.h"
#include "wavfile.h"

namespace voxtool {

namespace {

// The first word of a text, past blank space and # comments.
std::string firstword(const Bytes& b) {
  // A UTF-8 byte-order mark is skipped, so a text saved with one still yields its first word.
  size_t i = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;  // a byte-order mark
  // Blank space and whole # comment lines are skipped in turn until neither starts at i. A comment
  // runs to its newline, and the next blank-space pass consumes that newline.
  for (;;) {
    while (i < b.size() && std::isspace(b[i])) ++i;
    if (i < b.size() && b[i] == '#') {
      while (i < b.size() && b[i] != '\n') ++i;
      continue;
    }
    break;
  }
  std::string w;
  while (i < b.size() && std::isalpha(b[i])) w.push_back(static_cast<char>(b[i++]));
  // Letters followed by anything but blank space or the end, as in "note3" or "set:", give an
  // empty word, which matches no keyword in textkind.
  if (i < b.size() && !std::isspace(b[i])) return "";
  return w;
}

int64_t sizeof_(const std::string& path) {
  struct stat st {};
  // The size in bytes goes to checkwav; -1 means stat failed.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The name a converted copy of `path` gets: bg.wav -> bg-22050.wav.
std::string convertedname(const std::string& path, int rate) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  // A dot counts as an extension only after the last slash, so "dir.v/bg" becomes
  // "dir.v/bg-22050.wav" and not "dir-22050.wav".
  const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (ext ? path.substr(0, dot) : path) + "-" + std::to_string(rate) + ".wav";
}

}  // namespace

TextKind textkind(const Bytes& head) {
  // Matching is exact and case-sensitive: "Unit" is neither kind. Both "set" and "sets" open bank
  // text.
  static const std::array<const char*, 7> score = {"unit", "caption", "rest", "note", "phrase", "end", "mark"};
  static const std::array<const char*, 5> bank = {"stages", "sets", "set", "samples", "harmonics"};
  const std::string w = firstword(head);
  for (const char* k : score)
    if (w == k) return TextKind::score;
  for (const char* k : bank)
    if (w == k) return TextKind::bank;
  return TextKind::none;
}

void notext(const std::string& path, const char* role) {
  // Only the first 4096 bytes are read, so the first word must begin within them.
  const TextKind k = textkind(readhead(path, 4096));
  if (k == TextKind::score)
    throw Error(path + ": is score text, not " + role + "; compile it first with: vox score compile " + path +
                " -o score.bin (a text of blocks plays with vox render-blocks)");
  if (k == TextKind::bank)
    throw Error(path + ": is bank text, not " + role + "; build it first with: vox bank build " + path +
                " -o bank.bin (and give the bank with -b)");
}

std::string backgroundproblem(const std::string& path, int rate) {
  const Bytes h = readhead(path, kWavHeader);
  const int64_t size = sizeof_(path);
  const std::string fix = "; convert it with: vox background import " + path + " --rate " + std::to_string(rate) +
                          " -o " + convertedname(path, rate) + " (or play it as it is with --force)";
  // checkwav judges the header bytes against the file size and the wanted rate. Its kind picks
  // which message follows.
  const WavCheck c = checkwav(h, size, rate);
  if (c.kind == WavKind::notwav) {
    const TextKind k = textkind(readhead(path, 4096));
    // A text file gets no conversion advice, because converting it would not help.
    if (k != TextKind::none) return path + ": is " + (k == TextKind::score ? "score" : "bank") + " text, not audio";
    // An empty description means the file is of no audio kind describeaudio knows.
    const std::string what = describeaudio(path);
    if (what.empty())
      return path + ": is not an audio file; make the background from a recording with: vox background import " +
             "RECORDING --rate " + std::to_string(rate) + " -o background.wav";
    return path + ": is " + what + "; the loaders read a WAV file's bytes blindly as 16-bit mono samples" + fix;
  }
  if (c.kind == WavKind::notpcm16) {
    const std::string what = describeaudio(path);
    return path + ": is " + (what.empty() ? "a WAV file of an unknown kind" : what) +
           "; the loaders read only 16-bit mono PCM with a 44-byte header, and would play this as noise" + fix;
  }
  // For the remaining non-canonical kinds, checkwav's own problem text is followed by the
  // conversion command.
  return c.kind == WavKind::canonical ? "" : path + ": " + c.problem + fix;
}

void checkbanklayout(const std::string& path, int layout) {
  const Bytes b = readfile(path);
  const int want = layoutsets(layout);
  // The other count is 11 when the layout wants 5 sets, and 5 otherwise.
  const int other = want == 5 ? 11 : 5;
  // This returns quietly when the file fits the wanted layout, or when it fits neither, which
  // leaves that case to the loader's own error. It throws only when the length matches the other
  // set count exactly.
  if (banklength(b, want) == b.size() || banklength(b, other) != b.size()) return;
  // A file of 5 sets is pointed to layout 2, and a file of 11 sets to layout 0, 1, 3 or 4.
  throw Error(path + ": holds " + std::to_string(other) + " sets, and layout " + std::to_string(layout) + " reads " +
              std::to_string(want) + "; give --layout " + (other == 5 ? "2" : "0 (or 1, 3, 4)"));
}

void checkistext(const std::string& path, const char* role) {
  const Bytes head = readhead(path, 4096);
  // A score file begins with an event byte, and text holds no zero bytes.
  const bool binary = (!head.empty() && head[0] >= VOX_EVENT_END_OF_SCORE && head[0] <= VOX_EVENT_NOTE(VOX_MAX_SEGMENTS)) ||
                      std::find(head.begin(), head.end(), 0) != head.end();
  if (binary)
    throw Error(path + ": is not " + role + ": it holds binary bytes (a score file plays with vox render and shows " +
                "as text with vox score show; a bank file shows with vox bank show)");
}

}  // namespace voxtool
