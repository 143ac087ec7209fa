// SPDX-License-Identifier: MIT
// The subcommands of vox and their dispatch.
#pragma once

namespace voxtool {

// Exit status of vox.
enum Status { kOk = 0, kFailed = 1, kUsage = 2, kWarned = 3 };

int run(int argc, char** argv);

}  // namespace voxtool
