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
      { editor: d.error.editor, messages: d.error.messages }));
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
      params: values(), background, width: $('wave').width }, showprogress);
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
  setcursor(0);
}

function showresult(r) {
  const secs = r.samples.length / r.rate;
  $('summary').textContent = `${r.phrases.length} phrases, ${secs.toFixed(3)} s (${r.samples.length} samples at ${r.rate} Hz), ` +
    `peak ${r.peak}` + (r.captions.length ? `, ${r.captions.length} captions` : '');
  $('notes').replaceChildren(...r.notes.map((t) => Object.assign(document.createElement('li'), { textContent: t })));
  $('sha').textContent = `samples SHA-256 ${r.sha}`;
  showviews(r.views);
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
    bitmap.close();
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

// The render as Web Audio plays it, made once per render, a slice at a time
// so that the page never stalls on a long one.
async function audiobuffer(r) {
  if (r.audio) return r.audio;
  const n = r.samples.length, buf = new AudioBuffer({ length: n, sampleRate: r.rate, numberOfChannels: 1 });
  const slice = new Float32Array(Math.min(n, 1 << 19));
  for (let at = 0; at < n; at += slice.length) {
    const part = r.samples.subarray(at, at + slice.length);
    for (let i = 0; i < part.length; ++i) slice[i] = part[i] / 32768;
    buf.copyToChannel(slice.subarray(0, part.length), 0, at);
    await new Promise((done) => setTimeout(done, 0));
  }
  r.audio = buf;
  return buf;
}

// Plays from sample `from` (a click on a view or Enter on it picks it).
async function play(from = 0) {
  const r = state.result;
  if (!r) return;
  stopplay();
  // Web Audio plays rates from 3000 to 768000 Hz; the engine renders any.
  if (r.rate < 3000 || r.rate > 768000) {
    $('status').textContent = `The browser cannot play ${r.rate} samples per second (3000 to 768000); download the WAV instead.`;
    return;
  }
  const token = (state.playing = {});
  const buf = await audiobuffer(r);
  if (state.playing !== token || state.result !== r) return;
  const ctx = new AudioContext();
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
  state.playing = null;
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

// The line numbers as one text, with the faulty line (if any) in a span of
// its own: a long score costs one text node, not one element a line.
function gutter(editor, bad) {
  const t = $(editor).value;
  let lines = 1;
  for (let i = t.indexOf('\n'); i >= 0; i = t.indexOf('\n', i + 1)) ++lines;
  const g = $(`${editor}-lines`);
  if (g.dataset.shown !== `${lines}/${bad}`) {
    const numbers = (a, b) => Array.from({ length: Math.max(0, b - a) }, (_, i) => `${a + i}\n`).join('');
    const mark = document.createElement('span');
    mark.className = 'bad';
    mark.textContent = `${bad}\n`;
    g.replaceChildren(...(bad > 0 && bad <= lines ? [numbers(1, bad), mark, numbers(bad + 1, lines + 1)] : [numbers(1, lines + 1)]));
    g.dataset.shown = `${lines}/${bad}`;
  }
  g.scrollTop = $(editor).scrollTop;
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
  $('cancel').addEventListener('click', cancel);
  for (const f of PARAM_FIELDS) $(f).addEventListener('input', () => $(f).removeAttribute('aria-invalid'));
  wiredrop();
  await Promise.all([checkscore(), checkbank()]);
  setstate('ready', 'Ready: edit, then Render.');
}

start().catch((e) => { setstate('error', `The page could not start: ${e.message}`); throw e; });
