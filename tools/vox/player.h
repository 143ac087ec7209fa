// SPDX-License-Identifier: MIT
// One engine library driven as a host drives it: the loader once, then the
// renderer call after call, with the loaders' and renderers' result codes
// turned into messages that name the file and what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error.h"
#include "library.h"
#include "options.h"

struct voxcode;

namespace voxtool {

// A loader's or renderer's result code, with the message that says what it
// means for the files: for hosts that map codes to their own errors.
struct EngineError : Error {
  EngineError(LibKind l, bool fromloader, int32_t c, const std::string& message)
      : Error(message), lib(l), loader(fromloader), code(c) {}
  LibKind lib;
  bool loader;  // the loader's code, else the renderer's
  int32_t code;
};

// A library's loader and renderer codes, from the engine's code table.
const voxcode* loadercodes(LibKind k);
const voxcode* renderercodes(LibKind k);

class Player {
 public:
  Player(LibKind kind, const std::string& libpath);

  // scorevox or dryvox: the score, bank and background of the options.
  void loadscore(const ScoreOptions& o);
  // blockvox: the bank and background.
  void loadbank(const PlayOptions& o);

  // One renderer call of a score into `buf`; `first` restarts the score.
  int32_t phrase(bool first, int16_t* buf, int64_t capacity, const ScoreOptions& o);
  // One blockvox call for a block.
  int32_t block(const int16_t* words, int16_t* buf, int64_t capacity, const PlayOptions& o);

  const int32_t* tdata() const;
  const int32_t* tblsize() const;
  const std::vector<char>& captext() const { return captext_; }
  const std::vector<int32_t>& cappos() const { return cappos_; }
  const Library& library() const { return lib_; }

 private:
  LibKind kind_;
  Library lib_;
  std::vector<int16_t> srdata_;
  std::vector<char> captext_;
  std::vector<int32_t> cappos_;
  std::vector<int16_t> echodel_;
  std::vector<float> echogain_;
  void* render_ = nullptr;  // the renderer, looked up once
  void echo(const PlayOptions& o);
  template <class F>
  F renderer(const char* name) {
    if (render_ == nullptr) render_ = lib_.symbol(name);
    return reinterpret_cast<F>(render_);
  }
};

// A renderer's failure code in words, for the place named by `where`.
std::string rendererror(LibKind lib, int32_t code, const std::string& where);

}  // namespace voxtool
