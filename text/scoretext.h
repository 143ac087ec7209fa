// SPDX-License-Identifier: MIT
// The readable text form of scores and score blocks.
//
//   # a comment, from a word that begins with # to the end of the line
//   unit tenths          how note names become pitches: tenths (of a hertz,
//                        the default, for scorevox) or hz (dryvox, blockvox)
//   caption "Hello"      a caption at this point of the stream
//   rest 20              a rest of 20 centiseconds
//   note 9 5 4400@50 >10 6600@40
//                        a note at level 9 on set 5: pitch 4400 held 50 cs,
//                        a glide of 10 cs, pitch 6600 held 40 cs
//   phrase               end of phrase
//   end                  end of score
//
// Pitches are numbers in the unit of the library that plays them, or note
// names (A4, C#5, Bb3) converted with the unit. Events may share a line.
// These parsers turn text into bytes and nothing else (no files, no engine),
// so that they build anywhere, the web page included; every mistake is an
// Error whose message begins "name:line: ".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error.h"
#include "stream.h"

namespace voxtool {

enum class PitchUnit { tenths, hz };

// Text to the binary score file. `name` is used in messages
// ("demo.vxs:3: ..."). The text must close its last phrase and end with
// `end`; sets run from 0 to 10. Note names become pitches in `unit` until a
// `unit` line says otherwise; `notes`, when given, receives every note.
Bytes compilescore(const std::string& text, const std::string& name, PitchUnit unit = PitchUnit::tenths,
                   std::vector<NoteAt>* notes = nullptr);

// The binary score file, from byte `offset`, to text. Throws Error with the
// byte offset and what is wrong when the file is not a well-formed score.
std::string showscore(const Bytes& file, int64_t offset, const std::string& name);

// A text file of blockvox score blocks, one block per line, to blocks of
// 16-bit words. A line that does not end with `phrase` or `end` gets an end
// of phrase. Blank and comment-only lines hold no block. Pitches are hertz
// by default. `lines` receives the line number of each block.
std::vector<std::vector<int16_t>> compileblocks(const std::string& text, const std::string& name,
                                                std::vector<int>* lines = nullptr);

// Compiles a text of blocks one line at a time, so that a long file need
// not be held whole; `unit` directives carry from line to line.
class BlockCompiler {
 public:
  explicit BlockCompiler(std::string name) : name_(std::move(name)) {}
  // The block of one line (its number counted from 1), or no words for a
  // blank or comment-only line.
  std::vector<int16_t> line(const std::string& text, int lineno);

 private:
  std::string name_;
  PitchUnit unit_ = PitchUnit::hz;
};

// A note name (A4, C#5, Bb3, also with a minus octave) to a pitch in the unit,
// rounded to the nearest whole unit; false when `s` is not a note name.
bool notename(const std::string& s, PitchUnit unit, long& pitch);

}  // namespace voxtool
