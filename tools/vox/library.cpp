// SPDX-License-Identifier: MIT
#include "library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "error.h"

#ifndef VOX_LIBDIR_FROM_BINDIR
// This is the library folder as a path relative to the folder of the vox executable.
#define VOX_LIBDIR_FROM_BINDIR "../lib"
#endif
#ifndef VOX_SOVERSION
#define VOX_SOVERSION "1"
#endif

namespace voxtool {

const char* libname(LibKind k) {
  switch (k) {
    case LibKind::scorevox: return "scorevox";
    case LibKind::dryvox: return "dryvox";
    case LibKind::blockvox: return "blockvox";
  }
  return "?";
}

namespace {

std::string exedir() {
  char buf[4096];
  // readlink writes no terminating NUL, so n gives the length, and n <= 0 covers failure.
  // "/opt/vox/bin/vox" yields "/opt/vox/bin/", keeping the slash.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  const std::string p(buf, static_cast<size_t>(n));
  const auto slash = p.find_last_of('/');
  return slash == std::string::npos ? "" : p.substr(0, slash + 1);
}

std::vector<std::string> candidates(LibKind kind) {
  const std::string plain = std::string("lib") + libname(kind) + ".so";
  // String-literal concatenation gives, for example, "libscorevox.so.1".
  const std::string versioned = plain + "." VOX_SOVERSION;
  std::vector<std::string> tries;
  const std::string dir = exedir();
  if (!dir.empty()) {
    tries.push_back(dir + plain);
    tries.push_back(dir + VOX_LIBDIR_FROM_BINDIR "/" + versioned);
  }
  // Bare names with no slash are resolved through the dynamic loader's search path.
  tries.push_back(versioned);
  tries.push_back(plain);
  return tries;
}

}  // namespace

Library::Library(LibKind kind, const std::string& path) {
  const auto tries = path.empty() ? candidates(kind) : std::vector<std::string>{path};
  std::string why;
  std::string tried;
  for (const auto& t : tries) {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at a later call. RTLD_LOCAL keeps the library's symbols from other loaded libraries.
    handle_ = dlopen(t.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
      where_ = t;
      return;
    }
    const char* e = dlerror();
    // Only the last attempt's loader message is kept, while `tried` lists every name attempted.
    why = e != nullptr ? e : "unknown error";
    tried += (tried.empty() ? "" : ", ") + t;
  }
  throw Error(std::string("cannot load the ") + libname(kind) + " library (tried " + tried + "; " + why + ")");
}

Library::~Library() {
  // Closing the handle makes every pointer that symbol() returned unusable, so none may outlive
  // the object.
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::symbol(const char* name) const {
  void* p = dlsym(handle_, name);
  if (p == nullptr) throw Error(where_ + ": has no symbol " + name);
  return p;
}

}  // namespace voxtool
