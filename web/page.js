// SPDX-License-Identifier: MIT
// The page: edits the inputs in vox's text forms, turns them into the files
// that the loaders read (with vox's own parsers, compiled to WebAssembly),
// writes them into a fresh engine module's file system, calls the library's
// loader and renderer as any host does, and shows, plays and offers the result.
'use strict';

const $ = (id) => document.getElementById(id);

// What differs between the libraries, for the page.
const LIBS = {
  scorevox: { factory: () => scorevoxModule, blocks: false, echo: true, transpose: true,
    kind: 'score text, pitches in tenths of a hertz' },
  dryvox: { factory: () => dryvoxModule, blocks: false, echo: false, transpose: true,
    kind: 'score text, pitches in hertz' },
  blockvox: { factory: () => blockvoxModule, blocks: true, echo: true, transpose: false,
    kind: 'blocks text, one block per line, pitches in hertz' },
};
const EDITOR_NAME = { score: 'score.vxs', blocks: 'blocks.txt', bank: 'bank.vxb' };

const state = {
  text: null,          // the text module (one instance serves every parse)
  wasm: {},            // each library's module bytes, fetched once
  texts: {},           // the score editor's text per library
  lib: 'scorevox',
  background: null,    // { name, wav } or { name, decoded } for a dropped file
  result: null,
  player: null,
  cursor: 0,           // the views' cursor, a sample of the result
};

// A fault in the inputs: `field` names the control that holds it, if any.
class PageError extends Error {
  constructor(message, field = null) { super(message); this.field = field; }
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
  const M = state.text, mem = new Buffers(M);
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
  const M = state.text;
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
  const M = state.text, mem = new Buffers(M);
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

function integer(id, what, lo, hi) {
  const s = $(id).value.trim();
  if (!/^-?\d+$/.test(s) || Number(s) < lo || Number(s) > hi) throw new PageError(`${what}: '${s}' is not a whole number in ${lo}..${hi}`, id);
  return Number(s);
}

// "2205:0.35,4410:0.2" to the engine's echodel and echogain entries; the
// running delays must stay inside the library's tail.
function taps(text, tail) {
  const out = [];
  if (!text.trim()) return out;
  let total = 0;
  for (const p of text.split(',').map((s) => s.trim())) {
    const m = /^(\d+):([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)$/.exec(p);
    if (!m) throw new PageError(`echo: '${p}' is not a delay:gain pair such as 2205:0.4`, 'echo');
    const delay = Number(m[1]);
    if (delay > tail) throw new PageError(`echo: delay ${delay} is outside 0..${tail}`, 'echo');
    out.push({ delay, gain: Math.fround(Number(m[2])) });
    total += delay;
  }
  const reach = total + out[0].delay - out[out.length - 1].delay;
  if (reach > tail) throw new PageError(`echo: the taps reach back ${reach} samples, over the ${tail}-sample tail`, 'echo');
  return out;
}

// "3/2" (or "3", over 1) to the two signed 16-bit terms, as vox reads it.
function ratio(text) {
  const m = /^\s*([-+]?\d+)\s*(?:\/\s*([-+]?\d+)\s*)?$/.exec(text);
  if (!m) throw new PageError(`transposition: '${text}' is not a ratio such as 3/2`, 'transpose');
  const [n, d] = [Number(m[1]), m[2] === undefined ? 1 : Number(m[2])];
  if (n < -32768 || n > 32767 || d < -32768 || d > 32767) throw new PageError(`transposition: both terms of '${text}' must lie in -32768..32767`, 'transpose');
  if (d === 0) throw new PageError(`transposition: the denominator of '${text}' is 0`, 'transpose');
  return [n, d];
}

function params(tail) {
  const lib = LIBS[state.lib];
  const [transnum, transden] = lib.transpose ? ratio($('transpose').value) : [1, 1];
  return {
    rate: integer('rate', 'rate', 1, 2147483647),
    envelope: Number($('envelope').value),
    weight: integer('weight', 'background weight', -2147483648, 2147483647),
    taps: lib.echo ? taps($('echo').value, tail) : [],
    transnum, transden,
    trace: integer('trace', 'trace position', -2147483648, 2147483647),
  };
}

// --------------------------------------------------------------- background

// The canonical 16-bit mono WAV that the loaders read: a 44-byte header and
// little-endian samples.
function canonicalwav(samples, rate) {
  const b = new ArrayBuffer(44 + 2 * samples.length), v = new DataView(b);
  const tag = (at, t) => [...t].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  tag(0, 'RIFF'); v.setUint32(4, 36 + 2 * samples.length, true); tag(8, 'WAVE');
  tag(12, 'fmt '); v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 1, true);
  v.setUint32(24, rate, true); v.setUint32(28, 2 * rate, true); v.setUint16(32, 2, true); v.setUint16(34, 16, true);
  tag(36, 'data'); v.setUint32(40, 2 * samples.length, true);
  new Int16Array(b, 44).set(samples);
  return new Uint8Array(b);
}

// A dropped file, decoded at the playing rate (the browser resamples),
// mixed down to one channel, rounded and clipped to 16 bits.
async function importaudio(decoded, rate) {
  const ctx = new OfflineAudioContext(1, 1, rate);
  const buf = await ctx.decodeAudioData(decoded.slice(0));
  const n = buf.length, out = new Int16Array(n);
  const chans = Array.from({ length: buf.numberOfChannels }, (_, c) => buf.getChannelData(c));
  for (let i = 0; i < n; ++i) {
    let s = 0;
    for (const c of chans) s += c[i];
    out[i] = Math.max(-32768, Math.min(32767, Math.round((s / chans.length) * 32767)));
  }
  return canonicalwav(out, rate);
}

async function backgroundwav(rate) {
  const bg = state.background;
  if (!bg) throw new PageError('background: none chosen');
  if (bg.wav) return bg.wav;
  if (bg.rate !== rate) {
    bg.converted = await importaudio(bg.decoded, rate);
    bg.rate = rate;
    $('bg-info').textContent = `${bg.name}: ${(bg.converted.length - 44) >> 1} samples at ${rate} Hz, mono`;
  }
  return bg.converted;
}

// ------------------------------------------------------------------- render

async function engine(name) {
  if (!state.wasm[name]) state.wasm[name] = await (await fetch(`${name}.wasm`)).arrayBuffer();
  const messages = [];
  // A fresh instance per render: the engine starts from its initial state,
  // as in a new process.
  const M = await LIBS[name].factory()({
    wasmBinary: state.wasm[name],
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
  const T = state.text, mem = new Buffers(T);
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
function loadscore(M, mem, files, p, layout) {
  M.FS.writeFile('/score.bin', files.score);
  const host = { srdata: mem.bytes(2 * ((files.background.length >> 1) + 2)), capcount: files.score.length + 1 };
  host.captext = mem.bytes(host.capcount);
  host.cappos = mem.bytes(4 * host.capcount);
  M.HEAP32.fill(-1, host.cappos >> 2, (host.cappos >> 2) + host.capcount);
  const load = state.lib === 'dryvox' ? M._rdtalbin16 : M._rdbin16;
  const paths = ['/score.bin', '/bank.bin', '/background.wav'].map((s) => mem.string(s));
  const loaded = load(...paths, 0, host.captext, host.cappos, host.srdata, layout, p.trace);
  if (loaded < 0) throw loaderfailure(M, loaded, EDITOR_NAME.score);
  return host;
}

// One renderer call per phrase that the walk found, into a buffer one
// sample longer than the longest, as vox plays a score.
function playscore(M, mem, host, p, lengths) {
  const cap = Math.max(0, ...lengths) + 1;
  const buf = mem.bytes(2 * cap);
  const [numecho, del, gain] = echoargs(mem, p);
  const out = [];
  for (const [k, len] of lengths.entries()) {
    const first = k === 0 ? 1 : 0;
    const r = state.lib === 'dryvox'
      ? M._wtalbin16(first, first, 0, buf, 2 * cap, host.srdata, p.rate, p.envelope, p.weight, p.transnum, p.transden, 0)
      : M._wrtbin16(first, 0, buf, 2 * cap, host.srdata, p.rate, p.envelope, p.weight, p.transnum, p.transden,
        numecho, del, gain, p.trace);
    const where = `${EDITOR_NAME.score}: phrase ${k + 1}`;
    if (r < 0) throw renderfailure(M, r, where);
    if (r !== len) throw new PageError(`${where} gave ${r} samples, not the ${len} its events say`);
    out.push(M.HEAP16.slice(buf >> 1, (buf >> 1) + r));
  }
  return concat(out);
}

async function renderscore(M, files, p, layout) {
  const mem = new Buffers(M);
  try {
    const host = loadscore(M, mem, files, p, layout);
    const stream = Array.from(M.HEAP32.subarray(M._webstream() >> 2, (M._webstream() >> 2) + M._webstreamsize()));
    const w = walk(stream, p.rate, false);
    const notes = w.unplayed > 0 ? [`${EDITOR_NAME.score}: ${w.unplayed} samples after the last end of phrase are not played`] : [];
    const samples = playscore(M, mem, host, p, w.phrases);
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

async function renderblocks(M, files, p, layout) {
  const mem = new Buffers(M);
  try {
    const srdata = mem.bytes(2 * ((files.background.length >> 1) + 2));
    const loaded = M._rdtbsrbn16(mem.string('/bank.bin'), mem.string('/background.wav'), srdata, layout, p.trace);
    if (loaded !== 0) throw loaderfailure(M, loaded, EDITOR_NAME.blocks);
    const { played, notes } = planblocks(files.blocks, p.rate);
    const cap = Math.max(0, ...played.map((b) => b.samples)) + 1;
    const buf = mem.bytes(2 * cap);
    const [numecho, del, gain] = echoargs(mem, p);
    const out = [], phrases = [];
    for (const block of played) {
      const blk = mem.int16(block.words);
      const r = M._dwrblk16bin(blk, buf, 2 * cap, srdata, p.rate, p.envelope, p.weight, numecho, del, p.trace, gain);
      if (r < 0) throw renderfailure(M, r, `${EDITOR_NAME.blocks}:${block.line}`);
      out.push(M.HEAP16.slice(buf >> 1, (buf >> 1) + r));
      phrases.push(r);
    }
    return { samples: concat(out), phrases, captions: [], notes };
  } finally {
    mem.free();
  }
}

function concat(parts) {
  const all = new Int16Array(parts.reduce((n, a) => n + a.length, 0));
  let at = 0;
  for (const a of parts) { all.set(a, at); at += a.length; }
  return all;
}

// Everything a render needs, read and checked before the engine starts.
async function inputs(tail) {
  const lib = LIBS[state.lib];
  const p = params(tail);
  const bank = checked('bank', () => parsebank($('bank').value));
  const files = { bank: bank.bytes, background: await backgroundwav(p.rate) };
  if (lib.blocks) files.blocks = checked('score', () => parseblocks($('score').value));
  else files.score = checked('score', () => parse('textscore', $('score').value, EDITOR_NAME.score).bytes);
  return { p, bank, files };
}

async function render() {
  stopplay();
  setstate('rendering', 'Rendering…');
  showfault(null);
  const M = await engine(state.lib);
  try {
    const { p, bank, files } = await inputs(M._webtailsize());
    M.FS.writeFile('/bank.bin', files.bank);
    M.FS.writeFile('/background.wav', files.background);
    const t0 = performance.now();
    const r = await (LIBS[state.lib].blocks ? renderblocks : renderscore)(M, files, p, bank.layout);
    const ms = performance.now() - t0;
    if (r.samples.length === 0) {
      const name = EDITOR_NAME[LIBS[state.lib].blocks ? 'blocks' : 'score'];
      throw new PageError(`${name}: nothing to play (${r.phrases.length} phrases, 0 samples)`);
    }
    state.result = { ...r, rate: p.rate, lib: state.lib, ms, files };
    await showresult(state.result);
    setstate('rendered', `Rendered with ${state.lib} in ${ms.toFixed(1)} ms.`);
  } catch (e) {
    // Anything else (the browser refusing a rate, memory running out) is
    // shown too; only the console gets its stack.
    if (!(e instanceof PageError)) console.error(e);
    clearresult();
    showfault(e);
    setstate('error', 'Not rendered.');
  } finally {
    showmessages(M.messages);
  }
}

// A failed render's message, beside Render and under the field (or editor)
// that holds the fault, which is marked invalid; null clears them.
function showfault(e) {
  const message = e ? e.message || String(e) : '';
  $('render-error').textContent = message;
  $('render-error').hidden = !e;
  for (const f of PARAM_FIELDS) $(f).removeAttribute('aria-invalid');
  $('param-error').hidden = true;
  if (!e || e.shown) return;
  $('param-error').textContent = message;
  $('param-error').hidden = false;
  if (e.field) $(e.field).setAttribute('aria-invalid', 'true');
}
const PARAM_FIELDS = ['rate', 'weight', 'echo', 'transpose', 'trace'];

// Nothing of an earlier render stays once a render fails: no plot, figure or
// download, and Play has nothing to play.
function clearresult() {
  stopplay();
  state.result = null;
  $('summary').textContent = '';
  $('notes').replaceChildren();
  $('sha').textContent = '';
  for (const c of [$('wave'), $('spectrum')]) c.getContext('2d').clearRect(0, 0, c.width, c.height);
  for (const id of ['dl-wav', 'dl-score', 'dl-bank', 'dl-vtt']) offer(id, null);
  $('caption').textContent = '';
  $('play').disabled = true;
  setcursor(0);
}

async function sha256(samples) {
  const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function showresult(r) {
  const secs = r.samples.length / r.rate;
  let peak = 0;
  for (const s of r.samples) peak = Math.max(peak, Math.abs(s));
  $('summary').textContent = `${r.phrases.length} phrases, ${secs.toFixed(3)} s (${r.samples.length} samples at ${r.rate} Hz), ` +
    `peak ${peak}` + (r.captions.length ? `, ${r.captions.length} captions` : '');
  $('notes').replaceChildren(...r.notes.map((t) => Object.assign(document.createElement('li'), { textContent: t })));
  r.sha = await sha256(r.samples);
  $('sha').textContent = `samples SHA-256 ${r.sha}`;
  plots.wave($('wave'), r.samples, r.phrases);
  plots.spectrum($('spectrum'), r.samples);
  $('caption').textContent = '';
  offer('dl-wav', canonicalwav(r.samples, r.rate), 'audio/wav');
  offer('dl-score', r.files.score, 'application/octet-stream');
  offer('dl-bank', r.files.bank, 'application/octet-stream');
  offer('dl-vtt', r.vtt || null, 'text/vtt');
  $('play').disabled = false;
  setcursor(0);
}

function offer(id, data, type) {
  const a = $(id);
  if (a.href) URL.revokeObjectURL(a.href);
  if (data == null) { a.removeAttribute('href'); return; }
  a.href = URL.createObjectURL(new Blob([data], { type }));
}

function showmessages(list) {
  const items = list.map((t) => Object.assign(document.createElement('li'), { textContent: t }));
  $('messages').replaceChildren(...(items.length ? items : [Object.assign(document.createElement('li'), { textContent: 'none', className: 'none' })]));
}

// ------------------------------------------------------------------ playing

// Plays from sample `from` (a click on a view or Enter on it picks it).
function play(from = 0) {
  const r = state.result;
  if (!r) return;
  stopplay();
  // Web Audio plays rates from 3000 to 768000 Hz; the engine renders any.
  if (r.rate < 3000 || r.rate > 768000) {
    $('status').textContent = `The browser cannot play ${r.rate} samples per second (3000 to 768000); download the WAV instead.`;
    return;
  }
  const ctx = new AudioContext();
  const buf = ctx.createBuffer(1, r.samples.length, r.rate);
  const ch = buf.getChannelData(0);
  for (let i = 0; i < r.samples.length; ++i) ch[i] = r.samples[i] / 32768;
  const src = ctx.createBufferSource();
  src.buffer = buf;
  src.connect(ctx.destination);
  const offset = Math.min(Math.max(0, from), r.samples.length) / r.rate;
  const player = { ctx, src, start: ctx.currentTime - offset };
  src.onended = () => { if (state.player === player) stopplay(); };
  src.start(0, offset);
  state.player = player;
  $('stop').setAttribute('aria-disabled', 'false');
  requestAnimationFrame(follow);
}

// Stop stays focusable while there is nothing to stop (aria-disabled, not
// disabled), so that a keyboard user's focus stays where it was.
function stopplay() {
  const pl = state.player;
  state.player = null;
  if (pl) { pl.src.onended = null; try { pl.src.stop(); } catch (_) { /* already ended */ } pl.ctx.close(); }
  $('stop').setAttribute('aria-disabled', 'true');
}

// The cursor over both views, at sample `at` of the result; the views are
// sliders for assistive technology, their value the time.
function setcursor(at) {
  const r = state.result, n = r ? r.samples.length : 0;
  state.cursor = Math.max(0, Math.min(at, n));
  const frac = n ? state.cursor / n : 0;
  for (const v of document.querySelectorAll('.view')) {
    const c = v.querySelector('.cursor');
    c.style.display = r ? 'block' : 'none';
    c.style.left = `${(frac * 100).toFixed(3)}%`;
    const secs = r ? state.cursor / r.rate : 0;
    v.setAttribute('aria-valuemax', r ? (n / r.rate).toFixed(3) : '0');
    v.setAttribute('aria-valuenow', secs.toFixed(3));
    v.setAttribute('aria-valuetext', r ? `${secs.toFixed(2)} s of ${(n / r.rate).toFixed(2)} s` : 'nothing rendered');
  }
}

// The cursor follows the sample being heard, with its caption.
function follow() {
  const pl = state.player, r = state.result;
  if (!pl || !r) return;
  const sample = Math.floor((pl.ctx.currentTime - pl.start) * r.rate);
  setcursor(sample);
  const cap = r.captions.find((c) => sample >= c.start && sample < c.end);
  $('caption').textContent = cap ? cap.text : '';
  requestAnimationFrame(follow);
}

// Keys on a view: arrows move the cursor by a hundredth of the render
// (Page Up/Down by a tenth, Home/End to the ends), Enter or Space plays from
// it; while playing, a move plays from the new place.
function viewkey(e) {
  const r = state.result;
  if (!r) return;
  const n = r.samples.length, step = { ArrowLeft: -n / 100, ArrowDown: -n / 100, ArrowRight: n / 100,
    ArrowUp: n / 100, PageDown: -n / 10, PageUp: n / 10 }[e.key];
  if (step !== undefined || e.key === 'Home' || e.key === 'End') {
    e.preventDefault();
    const at = e.key === 'Home' ? 0 : e.key === 'End' ? n : Math.round(state.cursor + step);
    const playing = !!state.player;
    setcursor(at);
    if (playing) play(state.cursor);
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    play(state.cursor);
  }
}

// ------------------------------------------------------------------ editors

// Runs a parse for an editor; a failure is shown under it with its line
// marked in the gutter, and rethrown as already shown.
function checked(editor, fn) {
  const err = $(`${editor}-error`);
  try {
    const v = fn();
    err.hidden = true;
    $(editor).removeAttribute('aria-invalid');
    gutter(editor, 0);
    return v;
  } catch (e) {
    if (!(e instanceof PageError)) throw e;
    err.textContent = e.message;
    err.hidden = false;
    $(editor).setAttribute('aria-invalid', 'true');
    const m = /^[^:]*:(\d+):/.exec(e.message);
    gutter(editor, m ? Number(m[1]) : 0);
    e.shown = true;
    throw e;
  }
}

function gutter(editor, bad) {
  const lines = $(editor).value.split('\n').length;
  const g = $(`${editor}-lines`);
  g.replaceChildren(...Array.from({ length: lines }, (_, i) => {
    const s = document.createElement('span');
    s.textContent = `${i + 1}\n`;
    if (i + 1 === bad) s.className = 'bad';
    return s;
  }));
  g.scrollTop = $(editor).scrollTop;
}

function checkscore() {
  try {
    checked('score', () => (LIBS[state.lib].blocks ? parseblocks : (t) => parse('textscore', t, EDITOR_NAME.score))($('score').value));
  } catch (e) { if (!(e instanceof PageError)) throw e; }
}

function checkbank() {
  try {
    const b = checked('bank', () => parsebank($('bank').value));
    plots.bank($('bank-plots'), b);
    $('bank-info').textContent = `${b.stages} stages, ${b.sets.length} sets (bank layout ${b.layout})`;
  } catch (e) {
    if (!(e instanceof PageError)) throw e;
    // The tables drawn were the last good bank's, not this text's.
    $('bank-plots').replaceChildren();
    $('bank-info').textContent = '';
  }
}

function debounce(fn, ms) {
  let t = 0;
  return () => { clearTimeout(t); t = setTimeout(fn, ms); };
}

// The texts typed are kept in the browser, so that a reload loses nothing;
// "Demo texts" brings the demo back.
const STORE = 'vox.texts';

function savetexts() {
  state.texts[state.lib] = $('score').value;
  try {
    localStorage.setItem(STORE, JSON.stringify({ ...state.texts, bank: $('bank').value }));
  } catch (_) { /* storage refused: the texts live as long as the page */ }
}

function storedtexts() {
  try {
    return JSON.parse(localStorage.getItem(STORE)) || {};
  } catch (_) {
    return {};
  }
}

function demotexts() {
  state.texts = { ...state.demo };
  $('score').value = state.texts[state.lib];
  $('bank').value = state.demo.bank;
  savetexts();
  checkscore();
  checkbank();
}

function chooselib(name) {
  savetexts();
  state.lib = name;
  $('score').value = state.texts[name];
  $('score-kind').textContent = LIBS[name].kind;
  $('echo').disabled = !LIBS[name].echo;
  $('transpose').disabled = !LIBS[name].transpose;
  checkscore();
}

// ------------------------------------------------------------------- set-up

async function fetchtext(path) {
  const r = await fetch(path);
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return r.text();
}

async function usedemobackground() {
  const r = await fetch('demo/background.wav');
  if (!r.ok) throw new Error(`demo/background.wav: ${r.status}`);
  const wav = new Uint8Array(await r.arrayBuffer());
  state.background = { name: 'demo background', wav };
  $('bg-info').textContent = `demo background: ${(wav.length - 44) >> 1} samples, 16-bit mono`;
}

// A file that cannot be decoded leaves the background as it was.
async function dropped(file) {
  if (!file) return;
  const before = state.background, shown = $('bg-info').textContent;
  $('bg-info').textContent = `${file.name}: decoding…`;
  state.background = { name: file.name, decoded: await file.arrayBuffer(), rate: 0 };
  try {
    await backgroundwav(integer('rate', 'rate', 1, 2147483647));
  } catch (e) {
    state.background = before;
    $('bg-info').textContent = `${file.name}: cannot be decoded (${e.message}); the background is still ${
      before ? shown : 'none'}`;
  }
}

// A file dropped anywhere on the page is taken as the background (the
// browser would otherwise open it in place of the page).
function wiredrop() {
  const zone = $('drop');
  window.addEventListener('dragover', (e) => {
    e.preventDefault();
    zone.classList.add('over');
  });
  window.addEventListener('dragleave', (e) => { if (!e.relatedTarget) zone.classList.remove('over'); });
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    dropped(e.dataTransfer.files[0]);
  });
  $('bgchoose').addEventListener('click', () => $('bgfile').click());
  $('bgfile').addEventListener('change', (e) => { dropped(e.target.files[0]); e.target.value = ''; });
  $('bgdemo').addEventListener('click', usedemobackground);
}

function setstate(s, text) {
  document.body.dataset.state = s;
  $('status').textContent = text;
  $('render').disabled = s === 'rendering' || s === 'loading';
}

async function start() {
  state.text = await voxtextModule();
  const [score, blocks, bank] = await Promise.all(['demo/demo.vxs', 'demo/demo-blocks.txt', 'demo/bank.vxb'].map(fetchtext));
  // dryvox reads hertz: the same demo, its note names converted to hertz.
  state.demo = { scorevox: score, dryvox: score.replace(/^unit tenths\b/m, 'unit hz'), blockvox: blocks, bank };
  const kept = storedtexts();
  const text = (k) => (typeof kept[k] === 'string' ? kept[k] : state.demo[k]);
  state.texts = { scorevox: text('scorevox'), dryvox: text('dryvox'), blockvox: text('blockvox') };
  $('score').value = state.texts[state.lib];
  $('bank').value = text('bank');
  await usedemobackground();
  for (const ed of ['score', 'bank']) $(ed).addEventListener('scroll', () => { $(`${ed}-lines`).scrollTop = $(ed).scrollTop; });
  $('score').addEventListener('input', debounce(() => { checkscore(); savetexts(); }, 250));
  $('bank').addEventListener('input', debounce(() => { checkbank(); savetexts(); }, 250));
  $('demotexts').addEventListener('click', demotexts);
  $('lib').addEventListener('change', (e) => chooselib(e.target.value));
  $('render').addEventListener('click', render);
  $('play').addEventListener('click', () => play(0));
  for (const v of document.querySelectorAll('.view')) {
    v.addEventListener('click', (e) => {
      const r = state.result, box = v.getBoundingClientRect();
      if (!r) return;
      setcursor(Math.floor(((e.clientX - box.left) / box.width) * r.samples.length));
      play(state.cursor);
    });
    v.addEventListener('keydown', viewkey);
  }
  $('stop').addEventListener('click', stopplay);
  for (const f of PARAM_FIELDS) $(f).addEventListener('input', () => $(f).removeAttribute('aria-invalid'));
  wiredrop();
  checkscore();
  checkbank();
  setstate('ready', 'Ready: edit, then Render.');
}

start().catch((e) => { setstate('error', `The page could not start: ${e.message}`); throw e; });
