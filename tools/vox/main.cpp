// SPDX-License-Identifier: MIT
// vox: the command-line host of the engine libraries and its authoring tools.
// Exit status: 0 done, 1 an error, 2 a usage error, 3 warnings under --strict.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include "commands.h"
#include "tempfiles.h"

int main(int argc, char** argv) {
  // A signal leaves no temporary file; a closed pipe or the file size limit is an
  // error of the write, reported and cleaned up like any.
  voxtool::installcleanup();
  return voxtool::run(argc, argv);
}
