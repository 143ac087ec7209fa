// SPDX-License-Identifier: MIT
// scorevox: plays a score file with a multi-tap echo and transposition;
// pitches in tenths of a hertz.
#include "traits.h"

// The variables that scorevox.h declares beside the shared ones.
int32_t tdata[VOX_STREAM_SIZE];
// Scorevox::freq() returns a reference to this array, so its element type must stay float
// (Scorevox::Freq) and its length VOX_MAX_SEGMENTS.
float freq[VOX_MAX_SEGMENTS];
// Scorevox::tail() returns this buffer as a fixed-size span, so its length must stay
// SCOREVOX_TAIL_SIZE.
int16_t tailbuf[SCOREVOX_TAIL_SIZE];

// Passes every argument, in declaration order, into the aggregate that vox::load<Scorevox> takes.
int32_t VOXCALL rdbin16(const char* scorepath, const char* bankpath, const char* srpath,
                                          int32_t scoreoffset, char* captext, int32_t* cappos, void* srdata,
                                          int32_t banklayout, int32_t tracepos) {
  // Lives until the call returns, so it spans the whole load.
  vox::FpEnv env;
  return vox::load<Scorevox>(
      {scorepath, bankpath, srpath, scoreoffset, captext, cappos, srdata, banklayout, tracepos});
}

// Its 14 parameters of 4 bytes each on 32-bit Windows give the exported name wrtbin16@56.
int32_t VOXCALL wrtbin16(int32_t restart, int32_t startpos, int16_t* sampdata, int32_t bufbytes,
                                           const int16_t* srdata, int32_t samprate, int32_t envtype,
                                           int32_t srweight, int32_t transnum, int32_t transden, int32_t numecho,
                                           const int16_t* echodel, const float* echogain, int32_t tracepos) {
  vox::FpEnv env;
  // Designated initializers tie each argument to its field by name, so a reordering of RenderArgs
  // cannot silently swap them.
  return vox::render<Scorevox>({.restart = restart, .startpos = startpos, .sampdata = sampdata,
                                .bufbytes = bufbytes, .srdata = srdata, .samprate = samprate,
                                .envtype = envtype, .srweight = srweight, .transnum = transnum,
                                .transden = transden, .numecho = numecho, .echodel = echodel,
                                .echogain = echogain, .tracepos = tracepos});
}
