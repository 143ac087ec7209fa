// SPDX-License-Identifier: MIT
// Temporary files that no exit may leave behind, a signal's included. The
// names are kept in a fixed table that a signal handler can read without
// allocating: on SIGINT, SIGTERM, SIGHUP or SIGQUIT the handler unlinks
// every one, then lets the signal end vox as it would have.
#pragma once

#include <string>

namespace voxtool {

// Installs the handlers (a signal that vox was started with ignored stays
// ignored, as nohup expects), and ignores SIGPIPE and SIGXFSZ so that a
// closed pipe or the file size limit fails the write like any write error.
void installcleanup();

// Creates a temporary file from a mkstemp template (changed in place) and
// records it; returns the open descriptor, or -1 with errno set. No signal
// can come between the file's creation and its record.
int createtemp(std::string& name);

// Forgets a temporary file that has been renamed or removed.
void forgettemp(const std::string& name);

}  // namespace voxtool
