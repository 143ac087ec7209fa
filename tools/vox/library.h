// SPDX-License-Identifier: MIT
// The engine libraries, loaded as any host loads them: by dlopen and the
// names of the public headers.
#pragma once

#include <string>

namespace voxtool {

enum class LibKind { scorevox, dryvox, blockvox };
const char* libname(LibKind k);

// One engine library, loaded for the life of the object.
class Library {
 public:
  // `path` empty: the library beside the vox executable (a build tree), then
  // in the installed library folder beside the installed vox, then through
  // the dynamic loader's search path: the versioned name first
  // (libscorevox.so.1), then the plain one.
  Library(LibKind kind, const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // A function or a data export by its name. Throws Error when the library
  // lacks it.
  void* symbol(const char* name) const;
  template <class F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }
  const std::string& where() const { return where_; }

 private:
  void* handle_ = nullptr;
  std::string where_;
};

}  // namespace voxtool
