// SPDX-License-Identifier: MIT
#include "player.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#define VOX_DYNAMIC
#include "banktext.h"
#include "blockvox.h"
#include "dryvox.h"
#include "fileio.h"
#include "scoretext.h"
#include "scorevox.h"
#include "voxcodes.h"

namespace voxtool {

namespace {

// The engine's texts (trace texts, and the blockvox loader's failure boxes
// whatever the trace position) go to standard error.
void VOXCALL printtrace(const char* text, const char* caption) {
  bool titled = false;
  // A caption that is empty or all spaces prints without the bracketed title.
  for (const char* c = caption; *c != '\0'; ++c) titled = titled || *c != ' ';
  if (titled)
    std::fprintf(stderr, "engine: [%s] %s\n", caption, text);
  else
    std::fprintf(stderr, "engine: %s\n", text);
}

int64_t filesize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string openproblem(const std::string& path) {
  struct stat st {};
  // When stat fails, errno gives the reason, such as a missing file.
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::strerror(errno);
  std::fclose(f);
  // A regular file that fopen opens still failed in the loader, so only a generic reason is given.
  return "cannot be opened";
}

std::string scoreproblem(const std::string& score, int32_t offset, int32_t code, const voxcode* row) {
  const std::string c = " (code " + std::to_string(code) + ")";
  if (row != nullptr && row->role == VOX_ROLE_STREAM_FULL)
    return score + ": the score is too long: a note reaches past stream position " +
           std::to_string(VOX_STREAM_LIMIT) + c;
  try {
    // showscore throws an Error describing what it finds wrong at the offset, and that description
    // becomes the message.
    showscore(readfile(score), offset, score);
  } catch (const Error& e) {
    return e.what() + c;
  }
  return score + ": the loader refused the score" + c;
}

// What the bank holds that the loader refused, from its text form.
std::string bankproblem(const PlayOptions& o, const std::string& c) {
  try {
    // decodebank throws an Error naming what the bank holds wrong for this layout's set count.
    decodebank(readfile(o.bank), layoutsets(o.layout), o.bank);
  } catch (const Error& e) {
    return e.what() + c;
  }
  return o.bank + ": the loader refused the bank" + c;
}

std::string loaderror(LibKind lib, int32_t code, const PlayOptions& o, const std::string& score, int32_t offset) {
  const voxcode* row = voxcode_find(loadercodes(lib), code);
  const std::string c = " (code " + std::to_string(code) + ")";
  // A code missing from the table is treated as an invalid event and falls to the default case.
  switch (row == nullptr ? VOX_ROLE_INVALID_EVENT : row->role) {
    case VOX_ROLE_BANK_OPEN: return o.bank + ": cannot open (" + openproblem(o.bank) + ")" + c;
    case VOX_ROLE_BACKGROUND_OPEN: return o.background + ": cannot open (" + openproblem(o.background) + ")" + c;
    case VOX_ROLE_SCORE_OPEN: return score + ": cannot open (" + openproblem(score) + ")" + c;
    case VOX_ROLE_BACKGROUND_SHORT:
      // A 544-byte background, for example, reports 500 data bytes.
      return o.background + ": " + std::to_string(filesize(o.background) - 44) +
             " data bytes after the 44-byte header, fewer than 1000" + c;
    case VOX_ROLE_TOO_FEW_STAGES:
    case VOX_ROLE_TOO_MANY_STAGES:
    case VOX_ROLE_TABLE_TOO_LONG: return bankproblem(o, c);
    case VOX_ROLE_BAD_LAYOUT: return o.bank + ": bank layout " + std::to_string(o.layout) + " is not usable" + c;
    default:
      // blockvox loads no score, so there is no score text to consult.
      if (lib == LibKind::blockvox) return "the loader failed" + c;
      return scoreproblem(score, offset, code, row);
  }
}

}  // namespace

const voxcode* loadercodes(LibKind k) {
  return k == LibKind::scorevox ? VOX_SCOREVOX_LOADER_CODES
         : k == LibKind::dryvox ? VOX_DRYVOX_LOADER_CODES
                                : VOX_BLOCKVOX_LOADER_CODES;
}

const voxcode* renderercodes(LibKind k) {
  return k == LibKind::scorevox ? VOX_SCOREVOX_RENDERER_CODES
         : k == LibKind::dryvox ? VOX_DRYVOX_RENDERER_CODES
                                : VOX_BLOCKVOX_RENDERER_CODES;
}

// What the score file holds that the loader refused, from its text form.
std::string rendererror(LibKind lib, int32_t code, const std::string& where) {
  const voxcode* row = voxcode_find(renderercodes(lib), code);
  std::string what;
  if (row == nullptr || row->role == VOX_ROLE_END_OF_SCORE)
    what = "the renderer failed";
  else if (row->role == VOX_ROLE_SET_TOO_HIGH)
    what = "a note names wavetable set " + std::to_string(-code / 10) + "; sets run from 0 to 10";
  else
    what = row->text;
  return where + ": " + what + " (code " + std::to_string(code) + ")";
}

Player::Player(LibKind kind, const std::string& libpath) : kind_(kind), lib_(kind, libpath) {
  // Every engine text from now on goes through printtrace to standard error.
  lib_.function<setmsghook_fn>("setmsghook")(printtrace);
}

void Player::loadscore(const ScoreOptions& o) {
  const int64_t scorelen = std::max<int64_t>(filesize(o.score), 0);
  // The background is held as 16-bit samples plus two spare entries: a 2044-byte file gives 1024
  // entries. A missing file counts as size 0.
  srdata_.assign(static_cast<size_t>(std::max<int64_t>(filesize(o.background), 0) / 2 + 2), 0);
  // The caption text and positions get one entry per score byte plus one. cappos starts at -1 so
  // unused entries mark the end of the list.
  captext_.assign(static_cast<size_t>(scorelen + 1), '\0');
  cappos_.assign(static_cast<size_t>(scorelen + 1), -1);
  const auto load = kind_ == LibKind::dryvox ? lib_.function<rdtalbin16_fn>("rdtalbin16")
                                              : lib_.function<rdbin16_fn>("rdbin16");
  const int32_t loaded = load(o.score.c_str(), o.bank.c_str(), o.background.c_str(), o.offset, captext_.data(),
                              cappos_.data(), srdata_.data(), o.layout, o.trace);
  bool failed = loaded < 0;
  // scorevox reports an invalid event byte above 170 as a positive code,
  // which a stream length could also be: the score itself tells them apart.
  if (!failed && kind_ == LibKind::scorevox && loaded >= SCOREVOX_INVALID_EVENT(171) && loaded % 100 == 0) {
    try {
      showscore(readfile(o.score), o.offset, o.score);
    } catch (const Error&) {
      failed = true;
    }
  }
  if (failed) throw EngineError(kind_, true, loaded, loaderror(kind_, loaded, o, o.score, o.offset));
}

void Player::loadbank(const PlayOptions& o) {
  srdata_.assign(static_cast<size_t>(std::max<int64_t>(filesize(o.background), 0) / 2 + 2), 0);
  const int32_t loaded = lib_.function<rdtbsrbn16_fn>("rdtbsrbn16")(o.bank.c_str(), o.background.c_str(),
                                                                  srdata_.data(), o.layout, o.trace);
  // rdtbsrbn16 gives 0 on success, and any other value is a loader code.
  if (loaded != 0) throw EngineError(kind_, true, loaded, loaderror(kind_, loaded, o, "", 0));
}

void Player::echo(const PlayOptions& o) {
  // The taps are copied only once: once the sizes match, later calls append nothing. An empty echo
  // list never copies.
  if (echodel_.size() == o.echo.size()) return;
  for (const Tap& t : o.echo) {
    echodel_.push_back(t.delay);
    echogain_.push_back(t.gain);
  }
}

int32_t Player::phrase(bool first, int16_t* buf, int64_t capacity, const ScoreOptions& o) {
  // capacity is a sample count. Doubling it gives bytes, which room32's clamp keeps within int32.
  const auto bytes = static_cast<int32_t>(capacity * 2);
  const int32_t restart = first ? 1 : 0;
  if (kind_ == LibKind::dryvox)
    return renderer<wtalbin16_fn>("wtalbin16")(restart, restart, 0, buf, bytes, srdata_.data(), o.rate,
                                                     o.envelope, o.weight, o.transnum, o.transden, 0);
  echo(o);
  return renderer<wrtbin16_fn>("wrtbin16")(restart, 0, buf, bytes, srdata_.data(), o.rate, o.envelope, o.weight,
                                                 o.transnum, o.transden, static_cast<int32_t>(echodel_.size()),
                                                 echodel_.data(), echogain_.data(), o.trace);
}

int32_t Player::block(const int16_t* words, int16_t* buf, int64_t capacity, const PlayOptions& o) {
  echo(o);
  return renderer<dwrblk16bin_fn>("dwrblk16bin")(words, buf, static_cast<int32_t>(capacity * 2), srdata_.data(),
                                                       o.rate, o.envelope, o.weight,
                                                       static_cast<int32_t>(echodel_.size()), echodel_.data(),
                                                       o.trace, echogain_.data());
}

// The loaded stream is read straight from the library's data export, which walkstream walks over
// VOX_STREAM_SIZE entries.
const int32_t* Player::tdata() const { return static_cast<const int32_t*>(lib_.symbol("tdata")); }
const int32_t* Player::tblsize() const { return static_cast<const int32_t*>(lib_.symbol("tblsize")); }

}  // namespace voxtool
