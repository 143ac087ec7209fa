// SPDX-License-Identifier: MIT
#include "readers.h"

#include <algorithm>

#include "arith.h"
#include "engine.h"
#include "platform.h"

namespace vox {

// The recording's data starts after a 44-byte header; srlen holds the byte count until success,
// when it becomes the sample count.
bool rdsrfile(ByteFile& f, unsigned char* srdata, int32_t tracepos, const LoadTexts& texts) {
  const int32_t count = sub32(f.isopen() ? f.length() : -1, 44);
  srlen = count;
  // srlen_unchecked puts this trace before the length check, so that only then does a short file
  // get traced.
  if (texts.srlen_unchecked && tracepos != 0) tracemsg(texts.intomsg, "srlen %ld", {count});
  if (count < 1000) {
    if (texts.srshort != nullptr) showmsg(texts.srshort, " ");
    f.close();
    return false;
  }
  if (!texts.srlen_unchecked && tracepos != 0) tracemsg(texts.intomsg, "srlen %ld", {count});
  f.seek(44);
  // With no srdata nothing is read and got is 0, so the trace loop below shows nothing.
  const int32_t got = srdata != nullptr ? f.read(srdata, count) : 0;
  if (tracepos != 0) {
    // The trace shows the bytes at tracepos + 1 .. tracepos + 4.
    const int64_t first = std::max<int64_t>(int64_t{tracepos} + 1, 0);
    // Bounded by the bytes read: tracepos 10 with 13 bytes read shows bytes 11 and 12.
    const int64_t last = std::min<int64_t>(int64_t{tracepos} + 4, int64_t{got} - 1);
    for (int64_t i = first; i <= last; ++i)
      tracemsg(texts.intomsg, texts.srpos, {i, srdata[i]});
  }
  f.close();
  // Two bytes per sample: 2001 data bytes give srlen 1000.
  srlen = count / 2;
  return true;
}

BankOutcome rdbank(ByteFile& f, int32_t banklayout, bool trace, const LoadTexts& texts) {
  // The layout is checked before freqdim is indexed with it.
  if (banklayout < 0 || banklayout > 4 || freqdim[banklayout] < 1 || freqdim[banklayout] > VOX_SETS) {
    f.close();
    return BankOutcome::badlayout;
  }
  const int32_t sets = freqdim[banklayout];
  numtb = get16le(f);
  if (numtb <= 1 || numtb > VOX_STAGES) {
    if (texts.stagecount != nullptr) tracemsg(false, texts.stagecount, {numtb});
    f.close();
    return numtb <= 1 ? BankOutcome::toofew : BankOutcome::toomany;
  }
  for (int32_t s = 0; s < sets; ++s) {
    tblsize[s] = get16le(f);
    if (tblsize[s] > VOX_TABLE_MAX) {
      f.close();
      return BankOutcome::toolong;
    }
    for (int32_t j = 0; j < numtb; ++j)
      for (int32_t k = 0; k < tblsize[s]; ++k) wtb[s][j][k] = low16(get16le(f));
  }
  // A negative last table size is traced as 0.
  if (trace) tracemsg(texts.intomsg, "m %d, k %d, j%d", {sets, std::max(tblsize[sets - 1], 0), numtb});
  f.close();
  return BankOutcome::loaded;
}

}  // namespace vox
