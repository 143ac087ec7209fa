// SPDX-License-Identifier: MIT
#include "codecs.h"

#include <dlfcn.h>

#include <string>

#include "error.h"

namespace voxtool {

namespace {

// Opens a shared library by its soname and binds functions from it; a failure names the package to
// install. There is no destructor and no dlclose, so bound pointers stay valid for the process.
class Loaded {
 public:
  Loaded(const char* soname, const char* package) : soname_(soname) {
    // RTLD_NOW resolves every symbol at load, so a broken dependency fails here; RTLD_LOCAL keeps
    // the library's symbols out of global lookup.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* e = dlerror();
      throw Error(std::string("cannot load ") + soname + " (" + (e != nullptr ? e : "unknown error") +
                  "); install the package " + package);
    }
  }
  // Stays loaded for the rest of the process.
  template <class F>
  void bind(F& f, const char* name) const {
    // Casts the symbol's address to the member's pointer type; an absent symbol throws rather than
    // leaving a null pointer.
    f = reinterpret_cast<F>(dlsym(handle_, name));
    if (f == nullptr) throw Error(std::string(soname_) + ": has no symbol " + name);
  }

 private:
  const char* soname_;
  void* handle_;
};

}  // namespace

const Sndfile& sndfile() {
  // Initialised on the first call; if the lambda throws, the static stays uninitialised and the
  // next call tries again, by the rule for function-local statics.
  static const Sndfile s = [] {
    const Loaded lib(VOX_SNDFILE_SONAME, "libsndfile1");
    Sndfile f{};
    lib.bind(f.open, "sf_open");
    lib.bind(f.open_virtual, "sf_open_virtual");
    lib.bind(f.close, "sf_close");
    lib.bind(f.readf_double, "sf_readf_double");
    lib.bind(f.error, "sf_error");
    lib.bind(f.strerror, "sf_strerror");
    lib.bind(f.command, "sf_command");
    return f;
  }();
  return s;
}

const Samplerate& samplerate() {
  static const Samplerate s = [] {
    // Loaded the same way, on the first call, independently of libsndfile.
    const Loaded lib(VOX_SAMPLERATE_SONAME, "libsamplerate0");
    Samplerate f{};
    lib.bind(f.is_valid_ratio, "src_is_valid_ratio");
    lib.bind(f.simple, "src_simple");
    lib.bind(f.strerror, "src_strerror");
    return f;
  }();
  return s;
}

}  // namespace voxtool
