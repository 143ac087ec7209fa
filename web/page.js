// SPDX-License-Identifier: MIT
// The page: edits the inputs in vox's text forms and shows, plays and offers
// the result. The parsing and the rendering happen in a worker (work.js):
// vox's own parsers compiled to WebAssembly turn the texts into the files
// that the loaders read, and each render calls a fresh engine module's
// loader and renderer as any host does.
'use strict';

const $ = (id) => document.getElementById(id);

// What differs between the libraries, for the page.
const LIBS = {
  scorevox: { blocks: false, echo: true, transpose: true, kind: 'score text, pitches in tenths of a hertz' },
  dryvox: { blocks: false, echo: false, transpose: true, kind: 'score text, pitches in hertz' },
  blockvox: { blocks: true, echo: true, transpose: false, kind: 'blocks text, one block per line, pitches in hertz' },
};

const state = {
  texts: {},           // the score editor's text per library
  lib: 'scorevox',
  background: null,    // { name, wav } or { name, decoded } for a dropped file
  result: null,
  player: null,
  cursor: 0,           // the views' cursor, a sample of the result
  checking: {},        // each editor's latest check, so that a late answer is dropped
};

// A fault in the inputs: `field` names the control that holds it, if any,
// `editor` the editor.
class PageError extends Error {
  constructor(message, field = null) { super(message); this.field = field; }
}
class Cancelled extends Error {}

// ------------------------------------------------------------------- worker

// Two workers: one checks the editors as they are typed in, the other
// renders, so that a check never waits for a long render. Cancel ends the
// renderer; the next render starts a new one.
const workers = { check: null, render: null };
let asked = 0;

function spawn() {
  const w = new Worker('work.js');
  w.pending = new Map();
  w.onmessage = (e) => {
    const d = e.data, p = w.pending.get(d.id);
    if (!p) return;
    if (d.progress) { if (p.progress) p.progress(...d.progress); return; }
    w.pending.delete(d.id);
    if (d.ok) { p.resolve(d.value); return; }
    p.reject(Object.assign(new PageError(d.error.message, d.error.field),
      { editor: d.error.editor, messages: d.error.messages, resample: d.error.resample }));
  };
  w.onerror = (e) => {
    for (const p of w.pending.values()) p.reject(new Error(e.message || 'the worker stopped'));
    w.pending.clear();
  };
  return w;
}

function ask(which, message, progress = null) {
  const w = workers[which] || (workers[which] = spawn());
  const id = ++asked;
  return new Promise((resolve, reject) => {
    w.pending.set(id, { resolve, reject, progress });
    w.postMessage({ id, ...message });
  });
}

function cancel() {
  const w = workers.render;
  workers.render = null;
  if (!w) return;
  w.terminate();
  for (const p of w.pending.values()) p.reject(new Cancelled('cancelled'));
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
  // A slice at a time, so that a long recording never stalls the page.
  for (let at = 0, slice = 1 << 18; at < n; at += slice) {
    for (let i = at, end = Math.min(n, at + slice); i < end; ++i) {
      let s = 0;
      for (let c = 0; c < chans.length; ++c) s += chans[c][i];
      out[i] = Math.max(-32768, Math.min(32767, Math.round((s / chans.length) * 32767)));
    }
    await new Promise((done) => setTimeout(done, 0));
  }
  return canonicalwav(out, rate);
}

// The background, as it is, resampled to `rate` (what vox background import
// does for the tool), then renders again.
async function resample() {
  const bg = state.background;
  if (!bg || !bg.wav) return;
  state.background = { name: bg.name, decoded: bg.wav.buffer.slice(0), rate: 0 };
  $('resample').hidden = true;
  await backgroundwav(Number($('rate').value));
  $('render').focus();
  await render();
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

// The Playing form as typed; the worker reads it as vox reads its options.
function values() {
  const v = {};
  for (const id of ['rate', 'envelope', 'weight', 'echo', 'transpose', 'trace']) v[id] = $(id).value;
  return v;
}

async function render() {
  cancel();
  stopplay();
  setstate('rendering', 'Rendering…');
  showfault(null);
  showprogress(0, 0);
  try {
    // A dropped file is resampled to the rate here (the browser decodes);
    // a rate that is no rate is the worker's to report.
    const rate = $('rate').value.trim();
    const background = /^\d+$/.test(rate) && Number(rate) > 0 ? await backgroundwav(Number(rate)) : new Uint8Array(0);
    const r = await ask('render', { op: 'render', lib: state.lib, texts: { score: $('score').value, bank: $('bank').value },
      params: values(), background, bgname: state.background ? state.background.name : 'background',
      width: $('wave').width }, showprogress);
    state.result = r;
    showresult(r);
    showmessages(r.messages);
    setstate('rendered', `Rendered with ${r.lib} in ${r.ms.toFixed(1)} ms.`);
  } catch (e) {
    clearresult();
    if (e instanceof Cancelled) {
      setstate('ready', 'Cancelled: nothing rendered.');
      return;
    }
    // Anything else (the browser refusing a rate, memory running out) is
    // shown too; only the console gets its stack.
    if (!(e instanceof PageError)) console.error(e);
    if (e.editor) showcheck(e.editor, e);
    showfault(e);
    showmessages(e.messages || []);
    setstate('error', 'Not rendered.');
  }
}

function showprogress(done, total) {
  $('progress').value = total ? done / total : 0;
  if (total) $('status').textContent = `Rendering: ${done} of ${total} phrases…`;
}

// A failed render's message, beside Render and under the field (or editor)
// that holds the fault, which is marked invalid; null clears them.
function showfault(e) {
  const message = e ? e.message || String(e) : '';
  $('render-error').textContent = message;
  $('render-error').hidden = !e;
  // A background at another rate: the page offers what vox's message says
  // to do, resampling it to the rate.
  $('resample').hidden = !(e && e.resample);
  if (e && e.resample) $('resample').textContent = `Resample the background to ${e.resample.to} Hz`;
  for (const f of PARAM_FIELDS) $(f).removeAttribute('aria-invalid');
  $('param-error').hidden = true;
  if (!e || e.editor) return;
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
  state.span = null;
  for (const id of ['zoomin', 'zoomout', 'zoomall']) $(id).disabled = true;
  $('zoom-info').textContent = '';
  axes();
  setcursor(0);
}

function showresult(r) {
  const secs = r.samples.length / r.rate;
  $('summary').textContent = `${r.phrases.length} phrases, ${secs.toFixed(3)} s (${r.samples.length} samples at ${r.rate} Hz), ` +
    `peak ${r.peak}` + (r.captions.length ? `, ${r.captions.length} captions` : '');
  $('notes').replaceChildren(...r.notes.map((t) => Object.assign(document.createElement('li'), { textContent: t })));
  $('sha').textContent = `samples SHA-256 ${r.sha}`;
  state.span = { from: 0, to: r.samples.length };
  showspan(0, r.samples.length);
  $('caption').textContent = '';
  offer('dl-wav', r.wav, 'audio/wav');
  offer('dl-score', r.files.score, 'application/octet-stream');
  offer('dl-bank', r.files.bank, 'application/octet-stream');
  offer('dl-vtt', r.vtt || null, 'text/vtt');
  $('play').disabled = false;
  setcursor(0);
}

function showviews(v) {
  for (const [id, bitmap] of [['wave', v.wave], ['spectrum', v.spectrum]]) {
    const g = $(id).getContext('2d');
    g.clearRect(0, 0, $(id).width, $(id).height);
    g.drawImage(bitmap, 0, 0);
  }
}

function offer(id, data, type) {
  const a = $(id);
  if (a.href) URL.revokeObjectURL(a.href);
  if (data == null) { a.removeAttribute('href'); return; }
  a.href = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], { type }));
}

function showmessages(list) {
  const items = list.map((t) => Object.assign(document.createElement('li'), { textContent: t }));
  $('messages').replaceChildren(...(items.length ? items : [Object.assign(document.createElement('li'), { textContent: 'none', className: 'none' })]));
}

// ------------------------------------------------------------------ playing

// Playing goes a few seconds at a time: each part becomes an audio buffer
// just before it is due and starts where the one before ends, in a context
// at the render's own rate (no resampling, so the parts join sample to
// sample). A whole long render as one buffer would cost the page's thread
// a quarter of a second and twice the render's memory.
const PART_SECONDS = 4;
const AHEAD_SECONDS = 2;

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
  const ctx = new AudioContext({ sampleRate: r.rate });
  const at = Math.min(Math.max(0, Math.round(from)), r.samples.length);
  const player = { ctx, r, from: at, next: at, sources: [], start: ctx.currentTime + 0.05 - at / r.rate };
  state.player = player;
  schedule(player);
  player.timer = setInterval(() => schedule(player), 250);
  $('stop').setAttribute('aria-disabled', 'false');
  requestAnimationFrame(follow);
}

// Queues the parts due within the next seconds.
function schedule(pl) {
  const { ctx, r } = pl, n = r.samples.length, part = PART_SECONDS * r.rate;
  while (pl.next < n && pl.start + pl.next / r.rate < ctx.currentTime + AHEAD_SECONDS) {
    const len = Math.min(part, n - pl.next);
    const buf = new AudioBuffer({ length: len, sampleRate: r.rate, numberOfChannels: 1 });
    const ch = buf.getChannelData(0), src = r.samples.subarray(pl.next, pl.next + len);
    for (let i = 0; i < len; ++i) ch[i] = src[i] / 32768;
    const node = new AudioBufferSourceNode(ctx, { buffer: buf });
    node.connect(ctx.destination);
    node.start(pl.start + pl.next / r.rate);
    pl.next += len;
    if (pl.next >= n) node.onended = () => { if (state.player === pl) stopplay(); };
    pl.sources.push(node);
    if (pl.sources.length > 4) pl.sources.shift();
  }
}

// Stop stays focusable while there is nothing to stop (aria-disabled, not
// disabled), so that a keyboard user's focus stays where it was.
function stopplay() {
  const pl = state.player;
  state.player = null;
  if (pl) {
    clearInterval(pl.timer);
    for (const node of pl.sources) {
      node.onended = null;
      try { node.stop(); } catch (_) { /* not started or ended */ }
    }
    pl.ctx.close();
  }
  $('stop').setAttribute('aria-disabled', 'true');
}

// The cursor over both views, at sample `at` of the result; the views are
// sliders for assistive technology, their value the time.
function setcursor(at) {
  const r = state.result, n = r ? r.samples.length : 0;
  const { from, to } = state.span || { from: 0, to: n };
  state.cursor = Math.max(0, Math.min(at, n));
  const frac = to > from ? (state.cursor - from) / (to - from) : 0;
  for (const v of document.querySelectorAll('.view')) {
    const c = v.querySelector('.cursor');
    c.style.display = r && frac >= 0 && frac <= 1 ? 'block' : 'none';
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
  // Before the first part starts, the cursor stays where play began.
  const sample = Math.max(pl.from, Math.floor((pl.ctx.currentTime - pl.start) * r.rate));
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
  const { from, to } = state.span, n = to - from, step = { ArrowLeft: -n / 100, ArrowDown: -n / 100, ArrowRight: n / 100,
    ArrowUp: n / 100, PageDown: -n / 10, PageUp: n / 10 }[e.key];
  const zooms = { '+': zoomin, '=': zoomin, '-': zoomout, '0': zoomall };
  if (zooms[e.key]) {
    e.preventDefault();
    zooms[e.key]();
  } else if (step !== undefined || e.key === 'Home' || e.key === 'End') {
    e.preventDefault();
    const at = e.key === 'Home' ? from : e.key === 'End' ? to : Math.round(state.cursor + step);
    const playing = !!state.player;
    setcursor(at);
    if (playing) play(state.cursor);
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    play(state.cursor);
  }
}

// --------------------------------------------------------------------- zoom

// The views show samples [from, to) of the render: the whole at first, a
// part after a zoom, drawn by a worker from a copy of that part alone.
async function showspan(from, to) {
  const r = state.result;
  if (!r) return;
  const n = r.samples.length, least = Math.min(n, Math.max(64, $('wave').width));
  to = Math.min(n, Math.max(to, from + least));
  from = Math.max(0, Math.min(from, to - least));
  const span = (state.span = { from, to });
  if (from === 0 && to === n) showviews(r.views);
  else {
    const v = await ask('check', { op: 'views', width: $('wave').width, part: r.samples.slice(from, to), phrases: r.phrases, from });
    if (state.span === span && state.result === r) showviews(v);
    v.wave.close();
    v.spectrum.close();
    if (state.span !== span) return;
  }
  axes();
  setcursor(state.cursor);
  $('zoomout').disabled = $('zoomall').disabled = from === 0 && to === n;
  $('zoomin').disabled = to - from <= least;
  $('zoom-info').textContent = from === 0 && to === n ? 'the whole render'
    : `${seconds(from / r.rate)} to ${seconds(to / r.rate)} of ${seconds(n / r.rate)}`;
}

// Zooms by two around the cursor (or the middle when it is out of sight).
function zoomin() {
  const { from, to } = state.span, half = (to - from) / 4;
  const mid = state.cursor >= from && state.cursor <= to ? state.cursor : (from + to) / 2;
  return showspan(Math.round(mid - half), Math.round(mid + half));
}

function zoomout() {
  const { from, to } = state.span, n = state.result.samples.length, span = Math.min(n, 2 * (to - from));
  const start = Math.max(0, Math.min(n - span, Math.round((from + to) / 2 - span / 2)));
  return showspan(start, start + span);
}

function zoomall() {
  return showspan(0, state.result.samples.length);
}

function seconds(s) {
  return s >= 60 ? `${Math.floor(s / 60)}:${(s % 60).toFixed(1).padStart(4, '0')}` : `${s.toFixed(s < 10 ? 2 : 1)} s`;
}

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks.
function nicestep(range, count) {
  const raw = range / count, p = 10 ** Math.floor(Math.log10(raw));
  return [1, 2, 5, 10].map((m) => m * p).find((s) => s >= raw);
}

// The time axis under each view, and the frequency axis on the spectrogram
// (0 at the bottom to a quarter of the rate at the top, as it is drawn).
function axes() {
  const r = state.result;
  for (const axis of document.querySelectorAll('.axis')) axis.replaceChildren();
  document.querySelector('.faxis').replaceChildren();
  if (!r) return;
  const { from, to } = state.span, a = from / r.rate, b = to / r.rate, step = nicestep(b - a, 6);
  const ticks = [];
  for (let t = Math.ceil(a / step) * step; t <= b + 1e-9; t += step) ticks.push(t);
  for (const axis of document.querySelectorAll('.axis')) {
    axis.replaceChildren(...ticks.map((t) => Object.assign(document.createElement('span'), {
      textContent: seconds(t), style: `left: ${(((t - a) / (b - a)) * 100).toFixed(2)}%` })));
  }
  const top = r.rate / 4, fstep = nicestep(top, 4), freqs = [];
  for (let f = fstep; f < top; f += fstep) freqs.push(f);
  document.querySelector('.faxis').replaceChildren(...freqs.map((f) => Object.assign(document.createElement('span'), {
    textContent: f >= 1000 ? `${f / 1000} kHz` : `${f} Hz`, style: `bottom: ${((f / top) * 100).toFixed(2)}%` })));
}

// ------------------------------------------------------------------ editors

// An editor's check: a fault (null: none) is shown under it, announced,
// and its line marked in the gutter.
function showcheck(editor, e) {
  const err = $(`${editor}-error`);
  err.hidden = !e;
  err.textContent = e ? e.message : '';
  if (e) $(editor).setAttribute('aria-invalid', 'true');
  else $(editor).removeAttribute('aria-invalid');
  const m = e && /^[^:]*:(\d+):/.exec(e.message);
  gutter(editor, m ? Number(m[1]) : 0);
}

// The line numbers: the editor's count of lines and its faulty line (0:
// none) are kept on the gutter, which shows only the numbers in sight, so
// that a score of 100 000 lines costs no more than one of twenty.
function gutter(editor, bad) {
  const t = $(editor).value;
  let lines = 1;
  for (let i = t.indexOf('\n'); i >= 0; i = t.indexOf('\n', i + 1)) ++lines;
  const g = $(`${editor}-lines`);
  g.dataset.shown = `${lines}/${bad}`;
  drawgutter(editor);
}

function drawgutter(editor) {
  const t = $(editor), g = $(`${editor}-lines`);
  const [lines, bad] = (g.dataset.shown || '1/0').split('/').map(Number);
  const height = parseFloat(getComputedStyle(t).lineHeight) || 17;
  const first = Math.min(lines, Math.floor(t.scrollTop / height) + 1);
  const last = Math.min(lines, first + Math.ceil(t.clientHeight / height) + 1);
  const numbers = (a, b) => Array.from({ length: Math.max(0, b - a) }, (_, i) => `${a + i}\n`).join('');
  const mark = Object.assign(document.createElement('span'), { className: 'bad', textContent: `${bad}\n` });
  g.replaceChildren(...(bad >= first && bad <= last ? [numbers(first, bad), mark, numbers(bad + 1, last + 1)]
    : [numbers(first, last + 1)]));
  g.scrollTop = t.scrollTop - (first - 1) * height;
}

// Asks the checking worker about an editor's text; only the latest answer
// for each editor is shown. Resolves to the check's value, or undefined.
async function check(editor, kind) {
  const mine = (state.checking[editor] = {});
  try {
    const v = await ask('check', { op: 'check', kind, text: $(editor).value });
    if (state.checking[editor] !== mine) return undefined;
    showcheck(editor, null);
    return v;
  } catch (e) {
    if (state.checking[editor] !== mine) return undefined;
    if (!(e instanceof PageError)) throw e;
    showcheck(editor, e);
    return undefined;
  }
}

function checkscore() {
  return check('score', LIBS[state.lib].blocks ? 'blocks' : 'score');
}

async function checkbank() {
  const b = await check('bank', 'bank');
  if (b === undefined && $('bank').getAttribute('aria-invalid') === 'true') {
    // The tables drawn were the last good bank's, not this text's.
    $('bank-plots').replaceChildren();
    $('bank-info').textContent = '';
  } else if (b) {
    plots.bank($('bank-plots'), b);
    $('bank-info').textContent = `${b.stages} stages, ${b.sets.length} sets (bank layout ${b.layout})`;
  }
}

function debounce(fn, ms) {
  let t = 0;
  return () => { clearTimeout(t); t = setTimeout(fn, ms); };
}

function demotexts() {
  state.texts = { ...state.demo };
  $('score').value = state.texts[state.lib];
  $('bank').value = state.demo.bank;
  keep();
  checkscore();
  checkbank();
}

function chooselib(name) {
  state.texts[state.lib] = $('score').value;
  state.lib = name;
  $('lib').value = name;
  $('score').value = state.texts[name];
  $('score-kind').textContent = LIBS[name].kind;
  $('echo').disabled = !LIBS[name].echo;
  $('transpose').disabled = !LIBS[name].transpose;
  keep();
  return checkscore();
}

// ------------------------------------------------------------------ keeping

// The whole state (every library's text, the bank, the Playing form; not the
// background recording) is kept in the browser and in the address's
// fragment, deflated (CompressionStream) in base64url: a reload loses
// nothing, and the link renders the same samples in another browser.
const STORE = 'vox.state';
const FORM = ['rate', 'envelope', 'weight', 'echo', 'transpose', 'trace'];
// A fragment longer than this is left out of the address (browsers refuse
// addresses of some megabytes); the browser's storage still keeps it.
const LONGEST_LINK = 1 << 20;
const LONGEST_KEPT = 1 << 20;

function currentstate() {
  state.texts[state.lib] = $('score').value;
  const form = {};
  for (const id of FORM) form[id] = $(id).value;
  return { lib: state.lib, texts: { ...state.texts, bank: $('bank').value }, form };
}

async function deflate(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

async function inflate(code) {
  const bin = atob(code.replace(/-/g, '+').replace(/_/g, '/'));
  const stream = new Blob([Uint8Array.from(bin, (c) => c.charCodeAt(0))]).stream()
    .pipeThrough(new DecompressionStream('deflate-raw'));
  return new Response(stream).text();
}

let kept = 0;
async function keep() {
  const json = JSON.stringify(currentstate());
  // Storage is written on the page's thread: a state of megabytes (a text
  // far past what a score holds) would stall each keystroke, and is left
  // to the session.
  try {
    if (json.length <= LONGEST_KEPT) localStorage.setItem(STORE, json);
  } catch (_) { /* storage refused: the address still keeps it */ }
  const mine = ++kept;
  const code = await deflate(json);
  if (mine !== kept) return;
  history.replaceState(null, '', code.length <= LONGEST_LINK ? `#s=${code}` : location.pathname);
}
const keepsoon = debounce(keep, 300);

// The state from the address (a shared link) or else from the browser's
// storage; null when neither holds one.
async function keptstate() {
  const m = /^#s=([A-Za-z0-9_-]+)$/.exec(location.hash);
  if (m) {
    try {
      return JSON.parse(await inflate(m[1]));
    } catch (_) {
      $('status').textContent = 'The link\'s state could not be read; the page starts from the last one kept here.';
    }
  }
  try {
    // The page kept only its texts, under another name, before it kept
    // the whole state.
    const older = JSON.parse(localStorage.getItem('vox.texts'));
    return JSON.parse(localStorage.getItem(STORE)) || (older && { texts: older });
  } catch (_) {
    return null;
  }
}

// Takes what a kept state holds and is well formed; the rest stays as it is.
function applystate(k) {
  if (!k || typeof k !== 'object') return;
  const texts = k.texts || {};
  for (const name of [...Object.keys(LIBS), 'bank'])
    if (typeof texts[name] === 'string') state.texts[name] = texts[name];
  const form = k.form || {};
  for (const id of FORM) {
    const el = $(id);
    if (typeof form[id] !== 'string') continue;
    if (el.tagName === 'SELECT' && !Array.from(el.options).some((o) => o.value === form[id])) continue;
    el.value = form[id];
  }
  if (Object.hasOwn(LIBS, k.lib)) state.lib = k.lib;
}

async function share() {
  await keep();
  try {
    await navigator.clipboard.writeText(location.href);
    $('status').textContent = 'The link to this state is copied.';
  } catch (_) {
    $('status').textContent = 'The link to this state is in the address bar (the browser did not let the page copy it).';
  }
}

// Each editor's text saved as a file, and a file opened into it.
function savetext(editor) {
  const name = editor === 'bank' ? 'bank.vxb' : LIBS[state.lib].blocks ? 'blocks.txt' : 'score.vxs';
  const a = Object.assign(document.createElement('a'), { download: name,
    href: URL.createObjectURL(new Blob([$(editor).value], { type: 'text/plain' })) });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

async function opentext(editor, file) {
  if (!file) return;
  $(editor).value = await file.text();
  $(editor).dispatchEvent(new Event('input'));
}

// --------------------------------------------------------------------- help

// The help is the man pages' text (help.html, made from their sources at
// build time); each option's hint under its field is that option's entry.
async function loadhelp() {
  try {
    const r = await fetch('help.html');
    if (!r.ok) throw new Error(`help.html: ${r.status}`);
    $('help-text').innerHTML = await r.text();
  } catch (e) {
    $('help-text').textContent = `The help could not be loaded (${e.message}); vox help shows the same text.`;
    return;
  }
  for (const hint of document.querySelectorAll('.hint[data-option]')) {
    const dt = $('help-text').querySelector(`dt[data-option="${hint.dataset.option}"]`);
    if (dt && dt.nextElementSibling) hint.textContent = dt.nextElementSibling.textContent.replace(/\s+/g, ' ');
  }
}

function showhelp() {
  $('help').showModal();
  $('help-close').focus();
}

function wirehelp() {
  $('helpbutton').addEventListener('click', showhelp);
  $('help-close').addEventListener('click', () => $('help').close());
  $('help').addEventListener('close', () => $('helpbutton').focus());
  // The help's own links move within it; the address keeps the state.
  $('help').addEventListener('click', (e) => {
    const a = e.target.closest('a[href^="#help"]');
    if (!a) return;
    e.preventDefault();
    const to = document.getElementById(a.getAttribute('href').slice(1));
    if (to) to.scrollIntoView();
  });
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
    await backgroundwav(Number($('rate').value) || 22050);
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
  $('render').disabled = s === 'loading';
  $('cancel').hidden = s !== 'rendering';
  $('progress').hidden = s !== 'rendering';
}

async function start() {
  const [score, blocks, bank] = await Promise.all(['demo/demo.vxs', 'demo/demo-blocks.txt', 'demo/bank.vxb'].map(fetchtext));
  // dryvox reads hertz: the same demo, its note names converted to hertz.
  state.demo = { scorevox: score, dryvox: score.replace(/^unit tenths\b/m, 'unit hz'), blockvox: blocks, bank };
  state.texts = { ...state.demo };
  applystate(await keptstate());
  $('bank').value = state.texts.bank;
  delete state.texts.bank;
  $('score').value = state.texts[state.lib];
  await usedemobackground();
  for (const ed of ['score', 'bank']) {
    $(ed).addEventListener('scroll', () => drawgutter(ed));
    $(`${ed}-save`).addEventListener('click', () => savetext(ed));
    $(`${ed}-open`).addEventListener('click', () => $(`${ed}-file`).click());
    $(`${ed}-file`).addEventListener('change', (e) => { opentext(ed, e.target.files[0]); e.target.value = ''; });
  }
  $('score').addEventListener('input', debounce(() => { checkscore(); keep(); }, 250));
  $('bank').addEventListener('input', debounce(() => { checkbank(); keep(); }, 250));
  for (const id of FORM) for (const ev of ['input', 'change']) $(id).addEventListener(ev, keepsoon);
  $('share').addEventListener('click', share);
  $('demotexts').addEventListener('click', demotexts);
  $('lib').addEventListener('change', (e) => chooselib(e.target.value));
  $('render').addEventListener('click', render);
  $('play').addEventListener('click', () => play(0));
  for (const v of document.querySelectorAll('.view')) {
    v.addEventListener('click', (e) => {
      const r = state.result, box = v.getBoundingClientRect();
      if (!r) return;
      const { from, to } = state.span;
      setcursor(from + Math.floor(((e.clientX - box.left) / box.width) * (to - from)));
      play(state.cursor);
    });
    v.addEventListener('keydown', viewkey);
  }
  $('stop').addEventListener('click', stopplay);
  $('zoomin').addEventListener('click', zoomin);
  $('zoomout').addEventListener('click', zoomout);
  $('zoomall').addEventListener('click', zoomall);
  $('cancel').addEventListener('click', cancel);
  $('resample').addEventListener('click', resample);
  for (const f of PARAM_FIELDS) $(f).addEventListener('input', () => $(f).removeAttribute('aria-invalid'));
  wiredrop();
  wirehelp();
  await loadhelp();
  await Promise.all([chooselib(state.lib), checkbank()]);
  setstate('ready', 'Ready: edit, then Render.');
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('offline.js').catch((e) => console.info(`working offline is not offered: ${e.message}`));
  }
}

start().catch((e) => { setstate('error', `The page could not start: ${e.message}`); throw e; });
