// SPDX-License-Identifier: MIT
// What the fuzz targets of the vox tool share. The tool's own errors
// (voxtool::Error, whose message names the file and the problem) are the
// clean way to refuse an input; any other exception escapes the target and
// libFuzzer keeps the input as a finding, as it does for a failed check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace toolfuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}
#define TOOL_CHECK(cond, ...) \
  do {                        \
    if (!(cond)) ::toolfuzz::fail(#cond __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

}  // namespace toolfuzz
