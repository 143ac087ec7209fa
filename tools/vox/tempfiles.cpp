// SPDX-License-Identifier: MIT
#include "tempfiles.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace voxtool {

namespace {

// A render holds at most its two outputs and the copies of three inputs
// read from a pipe.
constexpr int kSlots = 8;

struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
Slot slots[kSlots];

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void onsignal(int sig) {
  const int saved = errno;
  for (Slot& s : slots)
    if (s.used.load()) ::unlink(s.path);
  errno = saved;
  // The handler was reset on entry (SA_RESETHAND); the signal, blocked while
  // it runs, ends vox with the usual status once it returns.
  ::raise(sig);
}

// Blocks the caught signals for the life of the object.
struct Blocked {
  sigset_t old{};
  Blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCaught) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~Blocked() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;
};

}  // namespace

void installcleanup() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction act {};
  act.sa_handler = onsignal;
  act.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&act.sa_mask);
  for (int sig : kCaught) sigaddset(&act.sa_mask, sig);
  for (int sig : kCaught) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &act, nullptr);
  }
}

int createtemp(std::string& name) {
  if (name.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const Blocked blocked;
  Slot* free = nullptr;
  for (Slot& s : slots)
    if (!s.used.load()) {
      free = &s;
      break;
    }
  if (free == nullptr) {
    errno = EMFILE;
    return -1;
  }
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return -1;
  std::memcpy(free->path, name.c_str(), name.size() + 1);
  free->used.store(true);
  return fd;
}

void forgettemp(const std::string& name) {
  for (Slot& s : slots)
    if (s.used.load() && name == s.path) {
      s.used.store(false);
      return;
    }
}

}  // namespace voxtool
