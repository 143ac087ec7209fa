// SPDX-License-Identifier: MIT
#include "voxtext.h"

namespace voxtext {

// Compiles through voxtool::compilescore while collecting every note, then hands each note to a
// PitchCheck set for the library's unit, with the name as a prefix of its messages; the check's
// findings go to s.warnings, and the compiled bytes are returned as compiled.
Score compilescore(const std::string& text, PitchUnit unit, const std::string& name) {
  std::vector<voxtool::NoteAt> notes;
  Score s{voxtool::compilescore(text, name, unit, &notes), {}};
  PitchCheck pitch;
  // Any unit other than tenths (that is, hz) turns the tenths reading off.
  pitch.tenths = unit == PitchUnit::tenths;
  for (const auto& n : notes) pitch.add(name + ": ", n);
  pitch.warnings(name, false, s.warnings);
  return s;
}

std::string showscore(const Bytes& file, int64_t offset, const std::string& name) {
  return voxtool::showscore(file, offset, name);
}

Bytes compilebank(const std::string& text, const std::string& name) {
  return voxtool::encodebank(voxtool::parsebank(text, name));
}

std::string showbank(const Bytes& file, int layout, const std::string& name) {
  return voxtool::showbank(voxtool::decodebank(file, voxtool::layoutsets(layout), name));
}

// The library fills `lines` with one entry per block, so lines[b] is the line of words[b]; each
// block's words are moved into the result, not copied.
std::vector<Block> compileblocks(const std::string& text, const std::string& name) {
  std::vector<int> lines;
  auto words = voxtool::compileblocks(text, name, &lines);
  std::vector<Block> out;
  for (size_t b = 0; b < words.size(); ++b) out.push_back({std::move(words[b]), lines[b]});
  return out;
}

}  // namespace voxtext
