// SPDX-License-Identifier: MIT
// Checks of the input files before the engine sees them: the loaders read
// blindly, so vox makes sure each file is what its place asks for, and says
// how to make it so.
#pragma once

#include <string>

#include "error.h"

namespace voxtool {

// What a file holds, as far as the checks care.
enum class TextKind { none, score, bank };
// Score (or blocks) text, bank text, or neither, from the file's first word.
TextKind textkind(const Bytes& head);

// Throws Error when a score, bank or blocks text stands where a binary file
// belongs; `option` is how the file was given ("the score", "-b").
void notext(const std::string& path, const char* role);

// Empty when the background is what the loaders read as it is (canonical
// 16-bit mono PCM WAV, 44-byte header, at `rate`); otherwise what the file is
// and the command that converts it.
std::string backgroundproblem(const std::string& path, int rate);

// Throws Error when the bank file does not fit the layout but fits another,
// naming the layout that would fit.
void checkbanklayout(const std::string& path, int layout);

// Throws Error when a file that should be text (score, bank or blocks text)
// holds binary data, such as a compiled score or bank; `role` names what it
// should be ("a text of blocks").
void checkistext(const std::string& path, const char* role);

}  // namespace voxtool
