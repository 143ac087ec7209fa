// SPDX-License-Identifier: MIT
// The page's worker: vox's text parsers (the text module) and the engines,
// away from the page's thread, so that a long score neither freezes the
// page nor stops Cancel. The page asks with {id, op, ...}; each answer
// carries the same id: {id, ok, value} or {id, ok: false, error}, and a
// render sends {id, progress: [done, total]} on the way.
//   check  {kind: 'score' | 'blocks' | 'bank', text}: the parse's outcome
//   render {lib, texts: {score, bank}, params, background}: the samples, their
//          SHA-256, the captions and the files, and the drawn views
//   views  {width, part, phrases, from}: the views of a part of a render
'use strict';

importScripts('voxtext.js', 'plots.js');

// What differs between the libraries, for the worker.
const LIBS = {
  scorevox: { blocks: false, echo: true, transpose: true },
  dryvox: { blocks: false, echo: false, transpose: true },
  blockvox: { blocks: true, echo: true, transpose: false },
};
const EDITOR_NAME = { score: 'score.vxs', blocks: 'blocks.txt', bank: 'bank.vxb' };

const work = {
  text: null,   // the text module (one instance serves every parse)
  wasm: {},     // each library's module bytes, fetched once
  id: 0,        // the request being answered
  shown: 0,     // when progress was last sent
};

// A fault in the inputs: `field` names the Playing form's control that holds
// it, `editor` the editor.
class PageError extends Error {
  constructor(message, field = null) { super(message); this.field = field; }
}

// Tells the page how far a render has come, ten times a second at most.
function progress(done, total) {
  const now = performance.now();
  if (now - work.shown < 100) return;
  work.shown = now;
  postMessage({ id: work.id, progress: [done, total] });
}

// ---------------------------------------------------------------- text module

// Buffers in a module's memory, freed together.
class Buffers {
  constructor(M) { this.M = M; this.list = []; }
  bytes(n) { const p = this.M._malloc(Math.max(n, 1)); this.M.HEAPU8.fill(0, p, p + Math.max(n, 1)); this.list.push(p); return p; }
  int16(values) { const p = this.bytes(2 * values.length); this.M.HEAP16.set(values, p >> 1); return p; }
  string(s) { const n = this.M.lengthBytesUTF8(s) + 1; const p = this.bytes(n); this.M.stringToUTF8(s, p, n); return p; }
  free() { this.list.forEach((p) => this.M._free(p)); this.list = []; }
}

// Calls one of the text module's parsers; throws the tool's own message.
function parse(fn, text, name) {
  const M = work.text, mem = new Buffers(M);
  let r;
  try {
    r = M['_' + fn](mem.string(text), mem.string(name));
  } finally {
    mem.free();
  }
  if (r < 0) throw new PageError(M.UTF8ToString(M._texterror()));
  return textresult(M);
}

function textresult(M) {
  const bytes = M.HEAPU8.slice(M._textbytes(), M._textbytes() + M._textsize());
  const ints = Array.from(M.HEAP32.subarray(M._textints() >> 2, (M._textints() >> 2) + M._textcount()));
  return { bytes, ints };
}

function parsebank(text) {
  const { bytes, ints } = parse('textbank', text, EDITOR_NAME.bank);
  const M = work.text;
  const [stages, nsets] = ints;
  const sets = [];
  for (let s = 0; s < nsets; ++s) {
    const size = ints[2 + s], tables = [];
    for (let k = 0; k < stages; ++k) {
      const p = M._texttable(s, k);
      tables.push(p ? Int16Array.from(M.HEAP16.subarray(p >> 1, (p >> 1) + size)) : new Int16Array(0));
    }
    sets.push(tables);
  }
  return { bytes, stages, sets, layout: nsets === 5 ? 2 : 0 };
}

function parseblocks(text) {
  const { bytes, ints } = parse('textblocks', text, EDITOR_NAME.blocks);
  const words = new Int16Array(bytes.buffer, 0, bytes.length >> 1);
  const blocks = [];
  let at = 0;
  for (let b = 0; b < ints[0]; ++b) {
    const count = ints[1 + 2 * b];
    blocks.push({ words: words.slice(at, at + count), line: ints[2 + 2 * b] });
    at += count;
  }
  return blocks;
}

// Phrase lengths (and, after it, caption times) of a stream, as vox works
// them out.
function walk(words, rate, block) {
  const M = work.text, mem = new Buffers(M);
  try {
    const p = mem.bytes(4 * words.length);
    M.HEAP32.set(Int32Array.from(words), p >> 2);
    if (M._textwalk(p, words.length, rate, block ? 1 : 0) < 0) throw new PageError(M.UTF8ToString(M._texterror()));
  } finally {
    mem.free();
  }
  const { ints } = textresult(M);
  const n = ints[0];
  return { phrases: ints.slice(1, 1 + n), unplayed: ints[1 + n], ended: ints[2 + n] !== 0 };
}

// ------------------------------------------------------------------- params

// The playing options' values, read and checked by the text library as vox
// reads them; an error names the field.
function option(call, id, what) {
  const M = work.text, mem = new Buffers(M);
  let r;
  try {
    r = call(M, mem);
  } finally {
    mem.free();
  }
  if (r < 0) throw new PageError(`${what}: ${M.UTF8ToString(M._texterror())}`, id);
  return textresult(M);
}

function integer(v, id, what) {
  return option((M, mem) => M._textoption(mem.string(id), mem.string(String(v[id]).trim())), id, what).ints[0];
}

// "2205:0.35,4410:0.2" to the engine's echodel and echogain entries; the
// running delays must stay inside the library's tail.
function taps(text, tail) {
  const { bytes, ints } = option((M, mem) => M._texttaps(mem.string(text), tail), 'echo', 'echo');
  const gains = new Float32Array(bytes.buffer, 0, ints.length);
  return ints.map((delay, t) => ({ delay, gain: gains[t] }));
}

// "3/2" (or "3", over 1) to the two signed 16-bit terms.
function ratio(text) {
  return option((M, mem) => M._textratio(mem.string(text.trim())), 'transpose', 'transposition').ints;
}

// The background against the rate, as vox checks its file: a recording at
// another rate would play at the wrong speed and pitch. The page offers to
// resample it (`resample` on the error).
function checkbackground(wav, name, rate) {
  const M = work.text, mem = new Buffers(M);
  try {
    const head = mem.bytes(Math.min(wav.length, 44));
    M.HEAPU8.set(wav.subarray(0, 44), head);
    M._textwav(head, Math.min(wav.length, 44), wav.length, rate);
  } finally {
    mem.free();
  }
  const [kind, filerate] = textresult(M).ints;
  if (kind === 0) return;
  const problem = M.UTF8ToString(M._texterror()) || 'is not a canonical 16-bit mono WAV file';
  throw Object.assign(new PageError(`${name}: ${problem}`, 'rate'), { resample: { from: filerate, to: rate } });
}

// The Playing form's texts (v) to the values that the engine takes.
function params(lib, v, tail) {
  const [transnum, transden] = LIBS[lib].transpose ? ratio(v.transpose) : [1, 1];
  return {
    rate: integer(v, 'rate', 'rate'),
    envelope: Number(v.envelope),
    weight: integer(v, 'weight', 'background weight'),
    taps: LIBS[lib].echo ? taps(v.echo, tail) : [],
    transnum, transden,
    trace: integer(v, 'trace', 'trace position'),
  };
}


// ------------------------------------------------------------------- render


async function engine(name) {
  if (!work.wasm[name]) {
    importScripts(`${name}.js`);
    work.wasm[name] = await (await fetch(`${name}.wasm`)).arrayBuffer();
  }
  const messages = [];
  // A fresh instance per render: the engine starts from its initial state,
  // as in a new process.
  const M = await self[`${name}Module`]({
    wasmBinary: work.wasm[name],
    onmessage: (text, caption) => messages.push(caption.trim() ? `[${caption}] ${text}` : text),
  });
  M.messages = messages;
  return M;
}

function loaderfailure(M, code, what) {
  const name = M.UTF8ToString(M._webloadcode(code));
  return new PageError(`${what}: the loader refused the inputs (code ${code}${name ? ' ' + name : ''})`);
}

function renderfailure(M, code, where) {
  const name = M.UTF8ToString(M._webrendercode(code));
  return new PageError(`${where}: the renderer stopped (code ${code}${name ? ' ' + name : ''})`);
}

function echoargs(mem, p) {
  if (!p.taps.length) return [0, 0, 0];
  const del = mem.int16(p.taps.map((t) => t.delay));
  const gain = mem.bytes(4 * p.taps.length);
  mem.M.HEAPF32.set(p.taps.map((t) => t.gain), gain >> 2);
  return [p.taps.length, del, gain];
}

// The captions of the loaded score, placed and written by vox's own caption
// code: each shows from its event's sample to the next caption.
function captionsof(M, captext, cappos, count, total, rate) {
  const T = work.text, mem = new Buffers(T);
  try {
    const text = mem.bytes(count), pos = mem.bytes(4 * count);
    T.HEAPU8.set(M.HEAPU8.subarray(captext, captext + count), text);
    T.HEAP32.set(M.HEAP32.subarray(cappos >> 2, (cappos >> 2) + count), pos >> 2);
    if (T._textcaptions(text, count, pos, count, total) < 0) throw new PageError(T.UTF8ToString(T._texterror()));
  } finally {
    mem.free();
  }
  const { bytes, ints } = textresult(T);
  const caps = [];
  for (let k = 0, at = 0; k < ints[0]; ++k) {
    const [start, end, len] = ints.slice(1 + 3 * k, 4 + 3 * k);
    caps.push({ start, end, text: new TextDecoder().decode(bytes.subarray(at, at + len)) });
    at += len;
  }
  if (T._textcaptionfile(rate, 0) < 0) throw new PageError(T.UTF8ToString(T._texterror()));
  return { captions: caps, vtt: textresult(T).bytes };
}

// The score library's loader, with caption buffers as vox sizes them (a
// caption position per score byte at most, -1 after the last).
function loadscore(M, mem, lib, files, p, layout) {
  M.FS.writeFile('/score.bin', files.score);
  const host = { srdata: mem.bytes(2 * ((files.background.length >> 1) + 2)), capcount: files.score.length + 1 };
  host.captext = mem.bytes(host.capcount);
  host.cappos = mem.bytes(4 * host.capcount);
  M.HEAP32.fill(-1, host.cappos >> 2, (host.cappos >> 2) + host.capcount);
  const load = lib === 'dryvox' ? M._rdtalbin16 : M._rdbin16;
  const paths = ['/score.bin', '/bank.bin', '/background.wav'].map((s) => mem.string(s));
  const loaded = load(...paths, 0, host.captext, host.cappos, host.srdata, layout, p.trace);
  if (loaded < 0) throw loaderfailure(M, loaded, EDITOR_NAME.score);
  return host;
}

// One renderer call per phrase that the walk found, into a buffer one
// sample longer than the longest, as vox plays a score; each phrase is
// copied once, into the whole render.
function playscore(M, mem, lib, host, p, lengths) {
  const cap = lengths.reduce((a, b) => Math.max(a, b), 0) + 1;
  const buf = mem.bytes(2 * cap);
  const [numecho, del, gain] = echoargs(mem, p);
  const out = new Int16Array(lengths.reduce((a, b) => a + b, 0));
  let at = 0;
  for (const [k, len] of lengths.entries()) {
    progress(k, lengths.length);
    const first = k === 0 ? 1 : 0;
    const r = lib === 'dryvox'
      ? M._wtalbin16(first, first, 0, buf, 2 * cap, host.srdata, p.rate, p.envelope, p.weight, p.transnum, p.transden, 0)
      : M._wrtbin16(first, 0, buf, 2 * cap, host.srdata, p.rate, p.envelope, p.weight, p.transnum, p.transden,
        numecho, del, gain, p.trace);
    const where = `${EDITOR_NAME.score}: phrase ${k + 1}`;
    if (r < 0) throw renderfailure(M, r, where);
    if (r !== len) throw new PageError(`${where} gave ${r} samples, not the ${len} its events say`);
    out.set(M.HEAP16.subarray(buf >> 1, (buf >> 1) + r), at);
    at += r;
  }
  return out;
}

function renderscore(M, lib, files, p, layout) {
  const mem = new Buffers(M);
  try {
    const host = loadscore(M, mem, lib, files, p, layout);
    const stream = Array.from(M.HEAP32.subarray(M._webstream() >> 2, (M._webstream() >> 2) + M._webstreamsize()));
    const w = walk(stream, p.rate, false);
    const notes = w.unplayed > 0 ? [`${EDITOR_NAME.score}: ${w.unplayed} samples after the last end of phrase are not played`] : [];
    const samples = playscore(M, mem, lib, host, p, w.phrases);
    const { captions, vtt } = captionsof(M, host.captext, host.cappos, host.capcount, samples.length, p.rate);
    return { samples, phrases: w.phrases, captions, vtt, notes };
  } finally {
    mem.free();
  }
}

// Which blocks play and how long each is, as vox plans them: the blocks up
// to the one that ends the score, which plays nothing.
function planblocks(blocks, rate) {
  const played = [], notes = [];
  for (const [b, block] of blocks.entries()) {
    const w = walk(block.words, rate, true);
    if (w.ended) {
      const where = `${EDITOR_NAME.blocks}:${block.line}`;
      if (w.unplayed > 0) notes.push(`${where}: ${w.unplayed} samples before the end of score are not played`);
      if (b + 1 < blocks.length) notes.push(`${where}: the end of score stops play; the blocks after it are not played`);
      break;
    }
    played.push({ ...block, samples: w.phrases.length ? w.phrases[0] : w.unplayed });
  }
  return { played, notes };
}

function renderblocks(M, lib, files, p, layout) {
  const mem = new Buffers(M);
  try {
    const srdata = mem.bytes(2 * ((files.background.length >> 1) + 2));
    const loaded = M._rdtbsrbn16(mem.string('/bank.bin'), mem.string('/background.wav'), srdata, layout, p.trace);
    if (loaded !== 0) throw loaderfailure(M, loaded, EDITOR_NAME.blocks);
    const { played, notes } = planblocks(files.blocks, p.rate);
    const cap = played.reduce((a, b) => Math.max(a, b.samples), 0) + 1;
    const buf = mem.bytes(2 * cap);
    // One block buffer, as long as the longest block.
    const blk = mem.bytes(2 * played.reduce((a, b) => Math.max(a, b.words.length), 1));
    const [numecho, del, gain] = echoargs(mem, p);
    const out = new Int16Array(played.reduce((a, b) => a + b.samples, 0)), phrases = [];
    let at = 0;
    for (const [k, block] of played.entries()) {
      progress(k, played.length);
      M.HEAP16.set(block.words, blk >> 1);
      const r = M._dwrblk16bin(blk, buf, 2 * cap, srdata, p.rate, p.envelope, p.weight, numecho, del, p.trace, gain);
      const where = `${EDITOR_NAME.blocks}:${block.line}`;
      if (r < 0) throw renderfailure(M, r, where);
      if (r !== block.samples) throw new PageError(`${where} gave ${r} samples, not the ${block.samples} its events say`);
      out.set(M.HEAP16.subarray(buf >> 1, (buf >> 1) + r), at);
      at += r;
      phrases.push(r);
    }
    return { samples: out, phrases, captions: [], notes };
  } finally {
    mem.free();
  }
}


// The header of the canonical 16-bit mono WAV that vox writes and the
// loaders read: 44 bytes, then the little-endian samples.
function wavheader(count, rate) {
  const v = new DataView(new ArrayBuffer(44));
  const tag = (at, t) => [...t].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  tag(0, 'RIFF'); v.setUint32(4, 36 + 2 * count, true); tag(8, 'WAVE');
  tag(12, 'fmt '); v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 1, true);
  v.setUint32(24, rate, true); v.setUint32(28, 2 * rate, true); v.setUint16(32, 2, true); v.setUint16(34, 16, true);
  tag(36, 'data'); v.setUint32(40, 2 * count, true);
  return new Uint8Array(v.buffer);
}

// A parse for an editor: the tool's error is the editor's.
function inEditor(editor, fn) {
  try {
    return fn();
  } catch (e) {
    if (e instanceof PageError) e.editor = editor;
    throw e;
  }
}

const checks = {
  score: (text) => { parse('textscore', text, EDITOR_NAME.score); return null; },
  blocks: (text) => { parseblocks(text); return null; },
  bank: (text) => { const b = parsebank(text); return { stages: b.stages, sets: b.sets, layout: b.layout }; },
};

async function sha256(samples) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', samples));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The waveform and the spectrogram of `part`, the samples of a render from
// sample `from` on, drawn here so that the page never walks a long render.
function views(width, part, phrases, from) {
  const to = from + part.length, ends = [];
  for (let at = 0, k = 0; k < phrases.length; ++k) {
    at += phrases[k];
    if (at > from && at < to) ends.push(at - from);
  }
  const wave = new OffscreenCanvas(width, 140), spectrum = new OffscreenCanvas(width, 180);
  plots.wave(wave, part, ends);
  plots.spectrum(spectrum, part);
  return { from, to, wave: wave.transferToImageBitmap(), spectrum: spectrum.transferToImageBitmap() };
}

async function render({ lib, texts, params: values, background, bgname, width }) {
  const M = await engine(lib);
  try {
    const p = params(lib, values, M._webtailsize());
    checkbackground(background, bgname, p.rate);
    const bank = inEditor('bank', () => parsebank(texts.bank));
    const files = { bank: bank.bytes, background };
    if (LIBS[lib].blocks) files.blocks = inEditor('score', () => parseblocks(texts.score));
    else files.score = inEditor('score', () => parse('textscore', texts.score, EDITOR_NAME.score).bytes);
    M.FS.writeFile('/bank.bin', files.bank);
    M.FS.writeFile('/background.wav', files.background);
    const t0 = performance.now();
    const r = (LIBS[lib].blocks ? renderblocks : renderscore)(M, lib, files, p, bank.layout);
    const ms = performance.now() - t0;
    if (r.samples.length === 0) {
      const name = EDITOR_NAME[LIBS[lib].blocks ? 'blocks' : 'score'];
      throw new PageError(`${name}: nothing to play (${r.phrases.length} phrases, 0 samples)`);
    }
    // An indexed loop: an iterator over 10^8 samples takes seconds.
    let lo = 0, hi = 0;
    for (let i = 0, n = r.samples.length, x = r.samples; i < n; ++i) {
      if (x[i] < lo) lo = x[i];
      else if (x[i] > hi) hi = x[i];
    }
    const peak = Math.max(-lo, hi);
    delete files.blocks;
    // The samples go to the page (moved, not copied); a zoom sends back the
    // part it shows.
    // The WAV download is made here too: a Blob goes to the page by
    // reference, and its copy of a long render costs the page's thread nothing.
    const wav = new Blob([wavheader(r.samples.length, p.rate), r.samples], { type: 'audio/wav' });
    return { ...r, peak, ms, rate: p.rate, lib, files, layout: bank.layout, messages: M.messages, wav,
      sha: await sha256(r.samples), views: views(width, r.samples, r.phrases, 0) };
  } catch (e) {
    e.messages = M.messages;
    throw e;
  }
}

onmessage = async (e) => {
  const { id, op } = e.data;
  work.id = id;
  try {
    if (!work.text) work.text = await voxtextModule();
    let value, transfer = [];
    if (op === 'check') {
      value = checks[e.data.kind](e.data.text);
    } else if (op === 'render') {
      value = await render(e.data);
      transfer = [value.samples.buffer, value.views.wave, value.views.spectrum];
    } else if (op === 'views') {
      value = views(e.data.width, e.data.part, e.data.phrases, e.data.from);
      transfer = [value.wave, value.spectrum];
    }
    postMessage({ id, ok: true, value }, transfer);
  } catch (err) {
    // A fault that is not the inputs' (the browser out of memory, say) goes
    // to the page as its message, with the stack in the console here.
    if (!(err instanceof PageError)) console.error(err);
    postMessage({ id, ok: false, error: { message: err.message || String(err), field: err.field || null,
      editor: err.editor || null, messages: err.messages || [], resample: err.resample || null } });
  }
};
