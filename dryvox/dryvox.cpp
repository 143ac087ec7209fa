// SPDX-License-Identifier: MIT
// dryvox: plays a score file with transposition and without echo; pitches in
// hertz; the host can restart the background recording.
#include "traits.h"

// The variables that dryvox.h declares beside the shared ones.
int32_t tdata[VOX_STREAM_SIZE];
float freq[VOX_MAX_SEGMENTS];

int32_t VOXCALL rdtalbin16(const char* scorepath, const char* bankpath, const char* srpath,
                                             int32_t scoreoffset, char* captext, int32_t* cappos, void* srdata,
                                             int32_t banklayout, int32_t tracepos) {
  vox::FpEnv env;
  return vox::load<Dryvox>({scorepath, bankpath, srpath, scoreoffset, captext, cappos, srdata, banklayout, tracepos});
}

// spare is not read.
int32_t VOXCALL wtalbin16(int32_t restart, int32_t srreset, int32_t startpos, int16_t* sampdata,
                                            int32_t bufbytes, const int16_t* srdata, int32_t samprate,
                                            int32_t envtype, int32_t srweight, int32_t transnum, int32_t transden,
                                            int32_t /*spare*/) {
  vox::FpEnv env;
  return vox::render<Dryvox>({.restart = restart, .startpos = startpos, .srreset = srreset, .sampdata = sampdata,
                              .bufbytes = bufbytes, .srdata = srdata, .samprate = samprate, .envtype = envtype,
                              .srweight = srweight, .transnum = transnum, .transden = transden});
}
