// SPDX-License-Identifier: MIT
// What every part of the tool shares: errors a person can act on, and bytes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace voxtool {

// An error a person can act on: the message names the file and what is wrong.
// An error in a text form also keeps its line and the problem alone, for
// callers that show them apart (what() is "name:line: problem").
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
  Error(const std::string& name, int at, const std::string& what)
      : std::runtime_error(name + ":" + std::to_string(at) + ": " + what), line(at), problem(what) {}
  int line = 0;         // counted from 1; 0 when the error is not on a line
  std::string problem;  // what() without "name:line: "; empty when line is 0
};

// A command line that asks for what cannot be: a bad option value, options
// that exclude each other. vox exits with status 2 for it, 1 for an Error.
struct UsageError : Error {
  using Error::Error;
};

using Bytes = std::vector<unsigned char>;

}  // namespace voxtool
