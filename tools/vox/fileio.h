// SPDX-License-Identifier: MIT
// Files of the vox tool: whole-file reads, and outputs that never harm what
// the user named. A regular file (or a new one) is written to a temporary
// file beside it and renamed over it once complete; a symbolic link stays a
// link and its target is replaced so; a FIFO or a character device is
// written in place; `-` is standard output; anything else is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

namespace voxtool {

Bytes readfile(const std::string& path);
// A text file's content, without the UTF-8 byte-order mark that some
// editors put first.
std::string readtext(const std::string& path);
void dropbom(std::string& text);
// The first `n` bytes of a file (fewer when it is shorter).
Bytes readhead(const std::string& path, size_t n);

class Output {
 public:
  explicit Output(const std::string& path);
  ~Output();  // an output never committed leaves no trace (the temporary file goes)
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(const void* data, size_t size);
  // Sets aside room for a file of about size bytes, where the output is a
  // file: its blocks are then found once, not write by write. The file
  // keeps only what is written.
  void reserve(int64_t size);
  // Rewrites bytes already written, where the output can seek.
  bool canrewrite() const { return !tmp_.empty(); }
  void rewrite(const void* data, size_t size, int64_t at);
  // Completes the output: closes it and renames the temporary file.
  void commit();
  const std::string& name() const { return path_; }

 private:
  void openatomic(const std::string& target, bool exists, unsigned mode);
  [[noreturn]] void fail(const char* what);
  std::string path_;    // as the user named it
  std::string target_;  // the file that gets the data, symbolic links followed
  std::string tmp_;     // the temporary file, for atomic outputs
  int fd_ = -1;
  bool close_ = false;  // not standard output
  int64_t written_ = 0;   // bytes written in order
  int64_t reserved_ = 0;  // the file's size as set aside
};

// Writes the whole content to the path, with the rules above.
void writefile(const std::string& path, const void* data, size_t size);
inline void writefile(const std::string& path, const Bytes& b) { writefile(path, b.data(), b.size()); }
inline void writefile(const std::string& path, const std::string& s) { writefile(path, s.data(), s.size()); }

// Inputs as the user names them: a file, or `-` for standard input. An input
// that is not a regular file (`-`, /dev/stdin, a pipe, a device) is copied
// once into a temporary file, so that the checks, the engine's loaders and a
// second pass all read the same bytes from a path. The copies go when the
// Spool does, or when a signal ends vox.
class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  // The path to read `name` from: the name itself for a regular file, else
  // a copy. Throws Error when it cannot be opened or is a directory.
  static std::string path(const std::string& name);
  // A message with the copies' paths replaced by the names the user gave.
  static std::string shown(std::string message);
};

// Throws Error when an output would replace one of the inputs: the same file
// (device and inode), whatever the names, standard output included. Inputs
// come with how they were given ("the score", "the bank (-b)").
struct Named {
  std::string role;
  std::string name;
};
void notaninput(const std::string& output, const char* option, const std::vector<Named>& inputs);

// Whether two output names lead to one file (or both to standard output).
bool sameoutput(const std::string& a, const std::string& b);

// The file's last path component, for messages.
std::string basename(const std::string& path);

}  // namespace voxtool
