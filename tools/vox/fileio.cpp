// SPDX-License-Identifier: MIT
#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tempfiles.h"

namespace voxtool {

namespace {

std::string why() { return std::strerror(errno); }

std::string dirof(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The path with its symbolic links followed to the file they lead to, which
// need not exist; a loop of links is an error.
std::string follow(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
    if (n < 0) throw Error(path + ": cannot read the link (" + why() + ")");
    to.resize(static_cast<size_t>(n));
    p = to.front() == '/' ? to : dirof(p) + (dirof(p).back() == '/' ? "" : "/") + to;
  }
  throw Error(path + ": too many levels of symbolic links");
}

const char* kindof(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISSOCK(m)) return "a socket";
  return "not a file vox can write";
}

}  // namespace

Bytes readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ": cannot open (" + why() + ")");
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(path + ": read error");
  return b;
}

void dropbom(std::string& text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
}

std::string readtext(const std::string& path) {
  const Bytes b = readfile(path);
  std::string text(b.begin(), b.end());
  dropbom(text);
  return text;
}

Bytes readhead(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ": cannot open (" + why() + ")");
  Bytes b(n);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
  b.resize(static_cast<size_t>(in.gcount()));
  return b;
}

std::string basename(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Output::Output(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  // stat follows every link as the kernel does (also /dev/stdout's), and
  // says what the output really is.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) fail("cannot create");
    target_ = follow(path);  // a new file, or the missing target of a link
    openatomic(target_, false, 0);
  } else if (S_ISREG(st.st_mode)) {
    target_ = follow(path);
    openatomic(target_, true, st.st_mode & 07777);
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    // Written in place: renaming over them would put a file where the
    // device or the pipe was.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) fail("cannot open");
    close_ = true;
  } else {
    throw Error(path + ": is " + kindof(st.st_mode) + "; name a file to write");
  }
}

void Output::openatomic(const std::string& target, bool exists, unsigned mode) {
  std::string tmpl = dirof(target) + (dirof(target).back() == '/' ? "" : "/") + "." + basename(target) + ".XXXXXX";
  fd_ = createtemp(tmpl);
  if (fd_ < 0) fail("cannot create");
  tmp_ = tmpl;
  close_ = true;
  // mkstemp creates the file for its owner alone: a replaced file keeps its
  // mode, a new one gets the usual mode.
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) fail("cannot set mode");
}

Output::~Output() {
  if (close_ && fd_ >= 0) ::close(fd_);
  if (!tmp_.empty()) {
    std::remove(tmp_.c_str());
    forgettemp(tmp_);
  }
}

void Output::fail(const char* what) {
  const std::string e = why();
  throw Error(path_ + ": " + what + " (" + e + ")");
}

void Output::write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
    }
    p += n;
    size -= static_cast<size_t>(n);
    written_ += n;
  }
}

void Output::reserve(int64_t size) {
  // Only the temporary file of an atomic output: a device or a pipe has no
  // blocks to set aside. A file system that cannot is simply written
  // (fallocate, unlike posix_fallocate, never falls back to writing zeros).
  if (tmp_.empty() || size <= 0) return;
  if (::fallocate(fd_, 0, 0, static_cast<off_t>(size)) == 0) reserved_ = size;
}

void Output::rewrite(const void* data, size_t size, int64_t at) {
  if (::pwrite(fd_, data, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) fail("cannot write");
}

void Output::commit() {
  // What was set aside beyond what was written goes.
  if (reserved_ > written_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) fail("cannot write");
  if (close_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("cannot write");
  }
  if (!tmp_.empty()) {
    if (std::rename(tmp_.c_str(), target_.c_str()) != 0) fail("cannot write");
    forgettemp(tmp_);
    tmp_.clear();
  }
}

void writefile(const std::string& path, const void* data, size_t size) {
  Output o(path);
  o.write(data, size);
  o.commit();
}

namespace {

// The copies of the inputs that are not regular files: the user's name and
// the copy's path.
struct Copy {
  std::string name, path;
};
std::vector<Copy>& copies() {
  static std::vector<Copy> c;
  return c;
}

// /dev/zero would fill the disk: no input of vox comes near 2 GiB (the
// loaders count a file's bytes in 32 bits).
constexpr int64_t kMaxCopy = int64_t{1} << 31;

// A descriptor closed when it goes (standard input stays open).
struct Fd {
  int fd;
  ~Fd() {
    if (fd > STDIN_FILENO) ::close(fd);
  }
};

// Copies standard input or the named pipe or device into a new temporary file.
std::string copyin(const std::string& name) {
  const Fd in{name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw Error(name + ": cannot open (" + why() + ")");
  const char* dir = std::getenv("TMPDIR");
  std::string tmp = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vox-input.XXXXXX";
  Fd out{createtemp(tmp)};
  auto fail = [&](const std::string& where) {
    throw Error(name + ": cannot make a temporary copy in " + where + " (" + why() + ")");
  };
  if (out.fd < 0) fail(tmp.substr(0, tmp.rfind('/')));
  copies().push_back({name, tmp});
  char buf[1 << 16];
  int64_t total = 0;
  for (;;) {
    ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error((name == "-" ? std::string("standard input") : name) + ": read error (" + why() + ")");
    if (n == 0) break;
    total += n;
    if (total > kMaxCopy) throw Error(name + ": more than 2 GiB, more than any input of vox holds");
    for (const char* p = buf; n > 0;) {
      const ssize_t w = ::write(out.fd, p, static_cast<size_t>(n));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) fail(tmp);
      p += w;
      n -= w;
    }
  }
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) fail(tmp);
  return tmp;
}

// The file a name leads to; false when there is none.
bool identify(const std::string& name, struct stat& st) {
  if (name == "-") return ::fstat(STDOUT_FILENO, &st) == 0;
  return ::stat(name.c_str(), &st) == 0;
}

}  // namespace

Spool::Spool() = default;

Spool::~Spool() {
  for (const Copy& c : copies()) {
    std::remove(c.path.c_str());
    forgettemp(c.path);
  }
  copies().clear();
}

std::string Spool::path(const std::string& name) {
  struct stat st {};
  if (name != "-") {
    if (::stat(name.c_str(), &st) != 0) throw Error(name + ": cannot open (" + why() + ")");
    if (S_ISDIR(st.st_mode)) throw Error(name + ": is a directory; name a file");
  }
  if (S_ISREG(st.st_mode)) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(name + ": cannot open (" + why() + ")");
    ::close(fd);
    return name;
  }
  if (name == "-" || name == "/dev/stdin" || name == "/proc/self/fd/0" || name == "/dev/fd/0")
    for (const Copy& c : copies())
      if (c.name == "-" || c.name == "/dev/stdin" || c.name == "/proc/self/fd/0" || c.name == "/dev/fd/0")
        throw UsageError(name + ": standard input is read only once, and " + c.name + " is given for another input already");
  return copyin(name);
}

std::string Spool::shown(std::string message) {
  for (const Copy& c : copies())
    for (size_t at = message.find(c.path); at != std::string::npos; at = message.find(c.path, at + c.name.size()))
      message.replace(at, c.path.size(), c.name);
  return message;
}

void notaninput(const std::string& output, const char* option, const std::vector<Named>& inputs) {
  struct stat out {};
  // Only a regular file is replaced: a pipe or a device is written in place.
  if (!identify(output, out) || !S_ISREG(out.st_mode)) return;
  for (const Named& in : inputs) {
    struct stat st {};
    if (in.name.empty() || !(in.name == "-" ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(in.name.c_str(), &st) == 0))
      continue;
    if (st.st_dev == out.st_dev && st.st_ino == out.st_ino)
      throw Error((output == "-" ? std::string("standard output") : output) + ": " + option + " would replace " +
                  in.role + " " + (in.name == "-" ? "(standard input)" : in.name) +
                  "; give the output a name of its own");
  }
}

bool sameoutput(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return a == b;
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  const std::string fa = follow(a), fb = follow(b);
  namespace fs = std::filesystem;
  return fs::absolute(fa).lexically_normal() == fs::absolute(fb).lexically_normal();
}

}  // namespace voxtool
