// SPDX-License-Identifier: MIT
// What every part of the tool shares: errors a person can act on, and bytes.
#pragma once

#include <stdexcept>
#include <vector>

namespace voxtool {

// An error a person can act on: the message names the file and what is wrong.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command line that asks for what cannot be: a bad option value, options
// that exclude each other. vox exits with status 2 for it, 1 for an Error.
struct UsageError : Error {
  using Error::Error;
};

using Bytes = std::vector<unsigned char>;

}  // namespace voxtool
