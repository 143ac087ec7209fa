// SPDX-License-Identifier: MIT
// The page in a real browser: serves the built page on 127.0.0.1, renders
// the demo with scorevox, dryvox and blockvox in headless Chromium, and
// compares the samples (SHA-256) with the native libraries' render of the
// same texts through the vox tool. Then types a fault into the score and
// checks that the error names its line, checks that the console stayed
// clean, and saves a screenshot.
//
//   node web/test/browser.mjs BUILD BUILD_WEB
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { serve } from '../serve.mjs';
import { Browser, CHROMIUM, haveChromium } from './cdp.mjs';

const [build = 'build', web = 'build-web'] = process.argv.slice(2);
const vox = path.resolve(build, 'vox');
const background = path.resolve(build, 'demo/background.wav');
const failures = [];
let passed = 0;

function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (ok) ++passed;
  else failures.push(what);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The native render of the page's texts and parameters, through vox and the
// build tree's libraries: the samples' SHA-256, the engine's trace texts and
// the time vox took.
function nativerender(dir, lib, texts, p) {
  const bank = path.join(dir, `${lib}.bank`);
  const out = path.join(dir, `${lib}.wav`);
  writeFileSync(path.join(dir, 'bank.vxb'), texts.bank);
  execFileSync(vox, ['bank', 'build', path.join(dir, 'bank.vxb'), '-o', bank]);
  const play = ['--bank', bank, '--layout', String(p.layout), '--background', background, '--rate', p.rate,
    '--envelope', p.envelope, '--weight', p.weight, '--trace', p.trace, '-o', out];
  const echo = p.echo.trim() ? ['--echo', p.echo.replace(/\s+/g, '')] : [];
  let args;
  if (lib === 'blockvox') {
    writeFileSync(path.join(dir, 'blocks.txt'), texts.score);
    args = ['render-blocks', path.join(dir, 'blocks.txt'), ...play, ...echo];
  } else {
    const score = path.join(dir, `${lib}.score`);
    writeFileSync(path.join(dir, 'score.vxs'), texts.score);
    execFileSync(vox, ['score', 'compile', path.join(dir, 'score.vxs'), '-o', score]);
    args = ['render', score, ...play, '--transpose', p.transpose, ...(lib === 'dryvox' ? ['--dry'] : echo)];
    if (lib === 'scorevox') args.push('--captions', path.join(dir, 'captions.vtt'));
  }
  const t0 = performance.now();
  const run = spawnSync(vox, args, { encoding: 'utf8', maxBuffer: 1 << 26 });
  const wall = (performance.now() - t0) / 1000;
  if (run.status !== 0) throw new Error(`vox ${args.join(' ')}: ${run.stderr}`);
  const wav = readFileSync(out);
  const time = /time ([\d.]+) s/.exec(run.stderr);
  const traces = run.stderr.split('\n').filter((l) => l.startsWith('engine: ')).map((l) => l.slice(8));
  return { samples: sha256(wav.subarray(44)), wav: sha256(wav), traces, seconds: time ? Number(time[1]) : NaN, wall };
}

async function renderin(b, lib, trace = 0) {
  await b.eval(`(() => { document.getElementById('trace').value = '${trace}';
    const s = document.getElementById('lib'); s.value = '${lib}';
    s.dispatchEvent(new Event('change')); document.getElementById('render').click(); })()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering' && document.body.dataset.state`, 60000, `${lib} to render`);
  return renderstate(b);
}

// What the page shows after a render: its state, the samples' SHA-256, the
// downloads, and the texts and parameters to render natively.
function renderstate(b) {
  return b.eval(`(async () => {
    const v = (id) => document.getElementById(id).value;
    const blob = async (id) => {
      const a = document.getElementById(id);
      return a.href ? new Uint8Array(await (await fetch(a.href)).arrayBuffer()) : null;
    };
    const hex = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
      (x) => x.toString(16).padStart(2, '0')).join('');
    const wav = state.result && state.result.samples.length < 1e7 ? await blob('dl-wav') : null, vtt = await blob('dl-vtt');
    return { state: document.body.dataset.state, status: document.getElementById('status').textContent,
      samples: state.result ? state.result.samples.length : 0,
      error: document.getElementById('param-error').textContent,
      sha: (document.getElementById('sha').textContent.match(/[0-9a-f]{64}/) || [''])[0],
      wav: wav && await hex(wav), vtt: vtt && new TextDecoder().decode(vtt),
      texts: { score: v('score'), bank: v('bank') },
      messages: Array.from(document.querySelectorAll('#messages li:not(.none)'), (li) => li.textContent),
      p: { rate: v('rate'), envelope: v('envelope'), weight: v('weight'), echo: v('echo'), transpose: v('transpose'),
           trace: v('trace'),
           layout: (document.getElementById('bank-info').textContent.match(/layout (\\d)/) || ['', '0'])[1] } };
  })()`);
}

// Types a fault at the end of the first line that starts with `note`, as a
// person would, and reads the error the page shows.
async function typefault(b) {
  const line = await b.eval(`(() => {
    const t = document.getElementById('score');
    const lines = t.value.split('\\n');
    const k = lines.findIndex((l) => l.startsWith('note'));
    const end = lines.slice(0, k + 1).join('\\n').length;
    t.focus();
    t.setSelectionRange(end, end);
    return k + 1;
  })()`);
  await b.page('Input.insertText', { text: ' G#4@' });
  await b.waitFor(`!document.getElementById('score-error').hidden`, 5000, 'the score error');
  const shown = await b.eval(`({ error: document.getElementById('score-error').textContent,
    marked: Array.from(document.querySelectorAll('#score-lines .bad'), (s) => s.textContent.trim()) })`);
  return { line, ...shown };
}

// Replaces the whole score, as a person would, with one note on set 7, which
// the demo's five-set bank leaves empty, and renders it: the page goes to the
// engine as any host does, and shows what the engine says.
async function rendererror(b) {
  await b.eval(`(() => { const t = document.getElementById('score'); t.focus(); t.select(); })()`);
  await b.page('Input.insertText', { text: 'unit hz\nnote 9 7 A4@40\nphrase\nend\n' });
  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the render to stop');
  return b.eval(`(() => {
    const $ = (id) => document.getElementById(id);
    const drawn = (c) => c.toDataURL() !== Object.assign(document.createElement('canvas'), { width: c.width, height: c.height }).toDataURL();
    const left = { summary: $('summary').textContent !== '', sha: $('sha').textContent !== '',
      wave: drawn($('wave')), spectrum: drawn($('spectrum')), play: !$('play').disabled, result: state.result !== null,
      downloads: document.querySelectorAll('.downloads a[href]').length > 0 };
    return { state: document.body.dataset.state, error: $('param-error').textContent,
      beside: $('render-error').textContent, besideShown: !$('render-error').hidden,
      cleared: Object.keys(left).filter((k) => left[k]) };
  })()`);
}

// Chooses a 44100 Hz stereo float WAV file as the background (through the
// file chooser, as a drop does) and renders the demo over it.
async function dropbackground(b, file) {
  await b.eval(`(() => { const s = document.getElementById('lib'); s.value = 'dryvox'; s.dispatchEvent(new Event('change')); })()`);
  await b.page('DOM.enable');
  const { root } = await b.page('DOM.getDocument');
  const { nodeId } = await b.page('DOM.querySelector', { nodeId: root.nodeId, selector: '#bgfile' });
  await b.page('DOM.setFileInputFiles', { nodeId, files: [file] });
  const info = `document.getElementById('bg-info').textContent`;
  await b.waitFor(`${info}.startsWith('${path.basename(file)}:') && /mono$|cannot/.test(${info})`, 10000,
    'the file to be imported');
  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the render to stop');
  return b.eval(`({ state: document.body.dataset.state, status: document.getElementById('status').textContent,
    info: document.getElementById('bg-info').textContent })`);
}

// A stereo 16-bit WAV at 44100 Hz, as a recorder makes one: 440 Hz on the
// left, 660 Hz on the right.
function stereowav(file, seconds) {
  const n = Math.round(44100 * seconds), b = Buffer.alloc(44 + 4 * n);
  b.write('RIFF', 0); b.writeUInt32LE(36 + 4 * n, 4); b.write('WAVEfmt ', 8); b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20); b.writeUInt16LE(2, 22); b.writeUInt32LE(44100, 24); b.writeUInt32LE(4 * 44100, 28);
  b.writeUInt16LE(4, 32); b.writeUInt16LE(16, 34); b.write('data', 36); b.writeUInt32LE(4 * n, 40);
  for (let i = 0; i < n; ++i) {
    b.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / 44100)), 44 + 4 * i);
    b.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 660 * i) / 44100)), 46 + 4 * i);
  }
  writeFileSync(file, b);
}

const SCREENS = [[360, 740, true], [390, 844, true], [768, 1024, true], [1440, 900, false]];

// At phone, tablet and desktop sizes: nothing wider than the screen, and
// Render and Play in the first screen, and still in sight at the bottom of
// the page. Saves the first screen at 390 and 1440 px.
async function layout(b) {
  for (const [width, height, mobile] of SCREENS) {
    await b.page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile });
    await b.eval('window.scrollTo(0, 0)');
    await sleep(100);
    const seen = `(() => {
      const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, height: r.height }; };
      const wide = Array.from(document.querySelectorAll('.panel, .panel label, .panel button, .panel canvas, .error, header *'))
        .filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
        .map((e) => e.id || e.className || e.tagName);
      return { sw: document.documentElement.scrollWidth, vw: document.documentElement.clientWidth, vh: innerHeight, wide,
        render: box('render'), play: box('play') };
    })()`;
    const m = await b.eval(seen);
    check(m.sw === m.vw && m.wide.length === 0,
      `${width} px: the page is ${m.sw} px wide, nothing sticks out${m.wide.length ? ' (' + m.wide.join(', ') + ')' : ''}`);
    const inside = (r, vh) => r.top >= 0 && r.bottom <= vh && r.height > 0;
    check(inside(m.render, m.vh) && inside(m.play, m.vh),
      `${width} px: Render and Play in the first screen (Render's bottom at ${Math.round(m.render.bottom)} of ${m.vh} px)`);
    if (width === 390 || width === 1440) {
      const shot = await b.page('Page.captureScreenshot', { format: 'png' });
      const file = path.resolve(web, `screenshot-${width}.png`);
      writeFileSync(file, Buffer.from(shot.data, 'base64'));
      console.log(`     screenshot: ${file}`);
    }
    await b.eval('window.scrollTo(0, document.documentElement.scrollHeight)');
    await sleep(100);
    const end = await b.eval(seen);
    check(inside(end.render, end.vh), `${width} px: Render stays in sight at the bottom of the page`);
  }
  await b.page('Emulation.clearDeviceMetricsOverride');
  await b.eval('window.scrollTo(0, 0)');
}

// The accessibility tree's nodes, as a screen reader is given them.
async function axnodes(b) {
  await b.page('Accessibility.enable');
  const { nodes } = await b.page('Accessibility.getFullAXTree');
  return nodes.filter((n) => !n.ignored).map((n) => ({ role: n.role?.value, name: n.name?.value || '' }));
}

// The whole path by keyboard alone: the demo texts, a stereo 44.1 kHz file
// as the background through the file chooser, Render, Play, a seek on the
// waveform, Stop, and the WAV download.
async function keyboard(b, dir) {
  const file = path.join(dir, 'stereo-44100.wav');
  stereowav(file, 1.5);
  await b.page('Page.navigate', { url: b.url });
  await b.waitFor(`document.body && document.body.dataset.state === 'ready'`, 30000, 'the page to start');
  await b.page('Page.setInterceptFileChooserDialog', { enabled: true });
  await b.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  const focused = `(() => { const e = document.activeElement, s = getComputedStyle(e.matches('textarea') ? e.parentElement : e);
    return { id: e.id, outline: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2 }; })()`;
  const outlines = [];

  await b.tabTo('demotexts');
  outlines.push(await b.eval(focused));
  await b.press('Enter');
  check(await b.eval(`document.getElementById('score').value.includes('caption "vox: a wavetable voice')`),
    'keyboard: Demo texts by Tab and Enter');
  await b.tabTo('score');
  outlines.push(await b.eval(focused));

  const chooser = new Promise((resolve) => b.on((m) => { if (m.method === 'Page.fileChooserOpened') resolve(m.params); }));
  await b.tabTo('bgchoose');
  outlines.push(await b.eval(focused));
  await b.press('Enter');
  const opened = await Promise.race([chooser, sleep(5000).then(() => null)]);
  check(opened !== null, 'keyboard: Enter on "Choose an audio file" opens the file chooser');
  if (opened) await b.page('DOM.setFileInputFiles', { files: [file], backendNodeId: opened.backendNodeId });
  const info = await b.waitFor(`(t => /^stereo-44100.wav: .*mono$|cannot/.test(t) && t)(document.getElementById('bg-info').textContent)`,
    10000, 'the stereo file to be imported');
  check(/: 33075 samples at 22050 Hz, mono$/.test(info), `keyboard: a stereo 44.1 kHz file is imported, mixed down and resampled ("${info}")`);

  await b.tabTo('render');
  outlines.push(await b.eval(focused));
  await b.press('Enter');
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the render to stop');
  const r = await b.eval(`({ state: document.body.dataset.state, sha: (document.getElementById('sha').textContent.match(/[0-9a-f]{64}/) || [''])[0] })`);
  check(r.state === 'rendered', 'keyboard: Render by Enter renders over the imported background');

  await b.tabTo('play');
  await b.press('Enter');
  check(await b.waitFor(`document.getElementById('stop').getAttribute('aria-disabled') === 'false'`, 5000, 'Play'),
    'keyboard: Play by Enter plays');
  await b.tabTo('wave-view');
  outlines.push(await b.eval(focused));
  for (let k = 0; k < 25; ++k) await b.press('ArrowRight');
  await b.press('Enter');
  const seek = await b.eval(`({ now: Number(document.activeElement.getAttribute('aria-valuenow')),
    max: Number(document.activeElement.getAttribute('aria-valuemax')), text: document.activeElement.getAttribute('aria-valuetext'),
    cursor: state.cursor, n: state.result.samples.length, playing: !!state.player })`);
  check(seek.playing && seek.now >= 0.25 * seek.max && seek.cursor >= Math.round(0.25 * seek.n),
    `keyboard: arrows on the waveform move the cursor and Enter plays from it (${seek.text})`);

  await b.tabTo('stop');
  outlines.push(await b.eval(focused));
  await b.press('Enter');
  const stopped = await b.eval(`({ id: document.activeElement.id, playing: !!state.player })`);
  check(!stopped.playing && stopped.id === 'stop', `keyboard: Stop stops and keeps the focus (on #${stopped.id})`);

  const done = new Promise((resolve) => b.on((m) => {
    if (m.method === 'Browser.downloadProgress' && m.params.state !== 'inProgress') resolve(m.params);
  }));
  const guid = new Promise((resolve) => b.on((m) => { if (m.method === 'Browser.downloadWillBegin') resolve(m.params.guid); }));
  await b.tabTo('dl-wav');
  outlines.push(await b.eval(focused));
  await b.press('Enter');
  const d = await Promise.race([done, sleep(10000).then(() => ({ state: 'timed out' }))]);
  let same = false;
  if (d.state === 'completed') {
    const wav = readFileSync(path.join(dir, await guid));
    same = sha256(wav.subarray(44)) === r.sha && wav.length === 44 + 2 * (await b.eval('state.result.samples.length'));
  }
  check(same, `keyboard: Enter on WAV downloads the render (${d.state})`);
  const unseen = outlines.filter((o) => !o.outline).map((o) => o.id);
  check(unseen.length === 0, `keyboard: the focus is drawn on ${outlines.map((o) => o.id).join(', ')}${unseen.length ? '; not on ' + unseen.join(', ') : ''}`);
  await b.page('Page.setInterceptFileChooserDialog', { enabled: false });
}

// The resident memory of every Chromium process of this browser, in bytes.
function chromiummemory(profile) {
  let total = 0;
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes(profile)) continue;
      const kb = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'latin1'));
      if (kb) total += 1024 * Number(kb[1]);
    } catch { /* ended meanwhile */ }
  }
  return total;
}

// The 90-minute blocks text: the demo's three blocks (6.2 s at 22050 Hz)
// 871 times over, pasted into the editor, rendered with progress and played,
// while the Long Tasks API watches the page's thread; then a render
// cancelled half-way. The page's time and vox's are printed side by side.
async function longscore(b, dir) {
  const demo = readFileSync(path.resolve(web, 'demo/demo-blocks.txt'), 'utf8').split('\n').filter((l) => /^mark/.test(l));
  const text = `# 90 minutes of the demo's blocks\n${Array(871).fill(demo.join('\n')).join('\n')}\n`;
  await b.eval(`(() => {
    window.longtasks = [];
    new PerformanceObserver((l) => { for (const e of l.getEntries()) longtasks.push([e.startTime, Math.round(e.duration)]); })
      .observe({ type: 'longtask' });
    const s = document.getElementById('lib'); s.value = 'blockvox'; s.dispatchEvent(new Event('change'));
    document.getElementById('trace').value = '0';
    document.getElementById('bgdemo').click();
  })()`);
  await sleep(300);
  // What a paste leaves (Chromium's own typing of 180 KB, Input.insertText,
  // takes half a minute in its editing code, outside the page).
  await b.eval(`(() => { const t = document.getElementById('score'); t.focus();
    t.value = ${JSON.stringify(text)}; t.dispatchEvent(new Event('input')); })()`);
  await b.waitFor(`document.getElementById('score-lines').dataset.shown.startsWith('2615/')`, 10000, 'the check of the pasted text');
  await b.eval('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
  await sleep(500);
  const before = chromiummemory(b.profile);
  const clicked = await b.eval(`document.getElementById('render').click(), performance.now()`);
  const seen = await b.waitFor(`(document.getElementById('status').textContent.match(/Rendering: [1-9]\\d* of (\\d+) phrases/)
    && !document.getElementById('cancel').hidden && document.getElementById('progress').value > 0) && document.getElementById('status').textContent`,
    60000, 'the progress of the long render');
  check(/of 2613 phrases/.test(seen), `90 minutes: the render shows its progress ("${seen}") and offers Cancel`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 120000, 'the long render');
  const r = await renderstate(b);
  check(r.state === 'rendered', `90 minutes: rendered (${r.status}${r.error ? ' ' + r.error : ''})`);
  if (r.state !== 'rendered') return;
  const rendered = chromiummemory(b.profile);
  await b.eval(`document.getElementById('play').click()`);
  await b.waitFor(`document.getElementById('stop').getAttribute('aria-disabled') === 'false'`, 30000, 'the long render to play');
  await sleep(300);
  const playing = chromiummemory(b.profile);
  await b.eval(`document.getElementById('stop').click()`);
  const n = nativerender(dir, 'blockvox', r.texts, r.p);
  check(r.sha === n.samples, `90 minutes: the samples equal vox render-blocks', SHA-256 ${r.sha}`);
  const ms = Number((/in ([\d.]+) ms/.exec(r.status) || ['', 'NaN'])[1]);
  console.log(`     90 minutes (${r.samples} samples): page ${(ms / 1000).toFixed(2)} s, native vox render-blocks ` +
    `${n.seconds.toFixed(2)} s (${n.wall.toFixed(2)} s as a process): ${(ms / 1000 / n.seconds).toFixed(1)} times (information only)`);
  // The text box's own layout of the pasted text is the browser's, and is
  // shown for information.
  const tasks = await b.eval('longtasks');
  const pasting = tasks.filter(([at]) => at < clicked).map(([, d]) => d), long = tasks.filter(([at]) => at >= clicked).map(([, d]) => d);
  console.log(`     the paste's longest task: ${Math.max(0, ...pasting)} ms (the text box's layout; information only)`);
  check(long.every((d) => d <= 100), `90 minutes: the page's thread never stalls over 100 ms while rendering and playing ` +
    `(longest task ${Math.max(0, ...long)} ms)`);
  const out = 2 * r.samples, mb = (x) => `${Math.round(x / 1048576)} MB`;
  console.log(`     memory: ${mb(before)} before the render, ${mb(rendered)} after it, ${mb(playing)} while playing; ` +
    `the output is ${mb(out)}`);
  check(playing - before < 5 * out, `90 minutes: the render and its playing take ${((playing - before) / out).toFixed(1)} ` +
    'times the output\'s size');

  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`/Rendering: [1-9]/.test(document.getElementById('status').textContent)`, 60000, 'the render to start');
  await b.tabTo('cancel');
  await b.press('Enter');
  const c = await b.waitFor(`document.body.dataset.state !== 'rendering' && ({ state: document.body.dataset.state,
    status: document.getElementById('status').textContent, play: document.getElementById('play').disabled })`, 5000, 'Cancel');
  check(c.state === 'ready' && c.play && /Cancelled/.test(c.status), `90 minutes: Cancel stops the render at once ("${c.status}")`);
  await b.eval(`(() => { const s = document.getElementById('lib'); s.value = 'scorevox'; s.dispatchEvent(new Event('change')); })()`);
}

// A state sent through the address: the Playing form and the score changed,
// Share, then the link opened in a fresh page with nothing kept in the
// browser: the same form, texts and samples.
async function sharing(b, dir) {
  await b.eval(`document.getElementById('demotexts').click(), document.getElementById('bgdemo').click()`);
  await b.waitFor(`document.getElementById('bg-info').textContent.startsWith('demo background')`, 5000, 'the demo background');
  await b.eval(`(() => {
    const set = (id, v) => { const e = document.getElementById(id); e.value = v; e.dispatchEvent(new Event('change')); };
    set('lib', 'scorevox');
    for (const [id, v] of [['echo', '1600:0.3'], ['transpose', '3/2'], ['weight', '3'], ['envelope', '2'],
      ['trace', '0']]) set(id, v);
    const t = document.getElementById('score'); t.focus(); t.setSelectionRange(0, 0);
  })()`);
  await b.page('Input.insertText', { text: '# shared by a link\n' });
  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the render to share');
  const before = await renderstate(b);
  await b.send('Browser.grantPermissions', { origin: b.url.replace(/\/$/, ''), permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
  await b.eval(`document.getElementById('share').click()`);
  const link = await b.waitFor(`/link to this state/.test(document.getElementById('status').textContent) &&
    navigator.clipboard.readText()`, 5000, 'Share');
  check(link.startsWith(`${b.url}#s=`) && link.length < 4000, `Share copies a link of ${link.length} characters holding the state`);
  await b.eval('localStorage.clear()');
  await b.page('Page.navigate', { url: 'about:blank' });
  await b.page('Page.navigate', { url: link });
  await b.waitFor(`document.body && document.body.dataset.state === 'ready'`, 30000, 'the shared page to start');
  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the shared render');
  const after = await renderstate(b);
  check(after.state === 'rendered' && JSON.stringify(after.p) === JSON.stringify(before.p) &&
    JSON.stringify(after.texts) === JSON.stringify(before.texts) && after.texts.score.startsWith('# shared'),
    `the link restores the texts and the Playing form in a browser that kept nothing${after.state === 'rendered' ? '' : ': ' + after.error}`);
  if (JSON.stringify(after.p) !== JSON.stringify(before.p)) console.log(JSON.stringify([before.p, after.p]));
  const n = nativerender(dir, 'scorevox', after.texts, after.p);
  check(after.sha === before.sha && after.sha === n.samples,
    `the link renders the same samples, and vox does too (${after.sha}${after.sha === before.sha ? '' : ', before ' + before.sha}` +
    `${after.sha === n.samples ? '' : ', vox ' + n.samples})`);
  await b.eval(`document.getElementById('demotexts').click()`);
}

// The page loaded once works with the server gone: a service worker keeps
// it, and a reload renders the same samples.
async function offline(b, server) {
  const cached = await b.waitFor(`navigator.serviceWorker.controller && caches.open('vox-page').then((c) => c.keys())
    .then((k) => k.length >= 18 && k.length)`, 10000, 'the service worker to keep the page');
  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the render before going offline');
  const before = await renderstate(b);
  server.close();
  server.closeAllConnections();
  await b.page('Page.reload');
  await b.waitFor(`document.body && document.body.dataset.state === 'ready'`, 30000, 'the page to start offline');
  const gone = await fetch(b.url).then(() => false, () => true);
  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the offline render');
  const after = await renderstate(b);
  check(after.state === 'rendered' && after.sha === before.sha,
    `offline: with the server gone${gone ? '' : ' (NOT gone?)'} a reload starts from the ${cached} files kept, and renders the same samples`);
}

// The views' axes and zoom, by keyboard; the help from the man pages' text.
async function viewsandhelp(b) {
  const ax = await b.eval(`({ time: Array.from(document.querySelectorAll('.axis')[0].children, (s) => s.textContent),
    freq: Array.from(document.querySelector('.faxis').children, (s) => s.textContent) })`);
  check(ax.time[0] === '0.00 s' && ax.time.length >= 4 && ax.freq.includes('2 kHz'),
    `the views have a time axis (${ax.time.join(', ')}) and the spectrogram a frequency axis (${ax.freq.join(', ')})`);
  const pixels = `document.getElementById('wave').toDataURL()`;
  const whole = await b.eval(pixels);
  await b.eval(`document.getElementById('wave-view').focus()`);
  await b.press('+');
  await b.press('+');
  const info = await b.waitFor(`(t => / to .* of 6.20 s/.test(t) && t)(document.getElementById('zoom-info').textContent)`, 5000, 'the zoom');
  const zoomed = await b.eval(`({ axis: document.querySelectorAll('.axis')[0].children[0].textContent,
    cursor: document.querySelector('.cursor').style.display })`);
  check(info && (await b.eval(pixels)) !== whole, `+ on a view zooms into a quarter of the render ("${info}", axis from ${zoomed.axis})`);
  await b.press('0');
  await b.waitFor(`document.getElementById('zoom-info').textContent === 'the whole render'`, 5000, 'the whole render again');
  check((await b.eval(pixels)) === whole, '0 on a view shows the whole render again');

  const man = readFileSync(new URL('../../tools/vox/man/vox.1.scd', import.meta.url), 'utf8').split('\n');
  const entry = (opt) => man[man.findIndex((l) => l.includes(`--${opt}*`)) + 1].trim().replace(/[*_]/g, '');
  const hints = await b.eval(`Object.fromEntries(Array.from(document.querySelectorAll('.hint[data-option]'), (h) => [h.dataset.option, h.textContent]))`);
  check(['envelope', 'weight', 'trace'].every((o) => hints[o] === entry(o)),
    `the envelope, background weight and trace position are explained with vox(1)'s words ("${hints.weight}")`);
  await b.tabTo('helpbutton');
  await b.press('Enter');
  const help = await b.waitFor(`document.getElementById('help').open && ({ focus: document.activeElement.id,
    envelopes: !!document.getElementById('help-vox-score-envelopes'), pages: document.querySelectorAll('#help-text .manpage').length })`,
    5000, 'the help');
  check(help.envelopes && help.pages === 4 && help.focus === 'help-close', `Help shows the ${help.pages} man pages' text, focus on Close`);
  await b.press('Escape');
  const closed = await b.eval(`({ open: document.getElementById('help').open, focus: document.activeElement.id })`);
  check(!closed.open && closed.focus === 'helpbutton', 'Escape closes the help and the focus goes back to Help');
}

// A rate that the background is not at: stopped with vox's reasoning, and
// the page's offer to resample it renders at that rate.
async function ratecheck(b, dir) {
  await b.eval(`(() => { document.getElementById('demotexts').click(); document.getElementById('bgdemo').click();
    const s = document.getElementById('lib'); s.value = 'scorevox'; s.dispatchEvent(new Event('change')); })()`);
  await b.waitFor(`document.getElementById('bg-info').textContent.startsWith('demo background')`, 5000, 'the demo background');
  await b.eval(`document.getElementById('rate').value = '16000', document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the render at 16000 Hz');
  const e = await b.eval(`({ state: document.body.dataset.state, error: document.getElementById('render-error').textContent,
    invalid: document.getElementById('rate').getAttribute('aria-invalid'), offer: document.getElementById('resample').hidden ? '' :
    document.getElementById('resample').textContent })`);
  const run = spawnSync(vox, ['render', path.resolve(build, 'demo/demo.score'), '-b', path.resolve(build, 'demo/bank.bin'),
    '-l', '2', '-g', background, '-r', '16000', '-o', path.join(dir, 'refused.wav')], { encoding: 'utf8' });
  const why = (/: (is at \d+ Hz, and the render runs at \d+ Hz) \(--rate\)(: it would play at the wrong speed and pitch)/
    .exec(run.stderr) || []).slice(1);
  check(e.state === 'error' && run.status !== 0 && why.length === 2 && e.error === `demo background: ${why[0]} (Rate)${why[1]}` &&
    e.invalid === 'true', `a rate the background is not at is refused as vox refuses it: "${e.error}"`);
  check(e.offer === 'Resample the background to 16000 Hz', `the page offers: "${e.offer}"`);
  await b.tabTo('resample');
  await b.press('Enter');
  await b.waitFor(`document.body.dataset.state === 'rendered'`, 30000, 'the render after resampling');
  const info = await b.eval(`document.getElementById('bg-info').textContent`);
  check(/^demo background: 32000 samples at 16000 Hz, mono$/.test(info), `the offer resamples the background and renders ("${info}")`);
  await b.eval(`(() => { document.getElementById('rate').value = '22050'; document.getElementById('bgdemo').click(); })()`);
}

// What goes wrong at the edges: a file that is no audio, a drop beside the
// zone, a bank with a fault, a blocks text with nothing to play.
async function edges(b, dir) {
  const text = path.join(dir, 'notes.txt');
  writeFileSync(text, 'not audio at all\n');
  await b.eval(`document.getElementById('bgdemo').click(), document.getElementById('demotexts').click()`);
  await b.waitFor(`document.getElementById('bg-info').textContent.startsWith('demo background') &&
    document.getElementById('score-error').hidden`, 5000, 'the demo background and texts');
  await b.page('DOM.enable');
  const { root } = await b.page('DOM.getDocument');
  const { nodeId } = await b.page('DOM.querySelector', { nodeId: root.nodeId, selector: '#bgfile' });
  await b.page('DOM.setFileInputFiles', { nodeId, files: [text] });
  const kept = await b.waitFor(`(t => /cannot be decoded/.test(t) && t)(document.getElementById('bg-info').textContent)`, 10000,
    'the text file to be refused');
  const r = await renderin(b, 'scorevox');
  check(/still demo background/.test(kept) && r.state === 'rendered' && r.sha === DEMO_SHA.scorevox,
    `a file that is no audio leaves the background as it was ("${kept}")`);

  const dropped = await b.eval(`(async () => {
    const wav = await (await fetch('demo/background.wav')).blob();
    const dt = new DataTransfer();
    dt.items.add(new File([wav], 'beside.wav', { type: 'audio/wav' }));
    const e = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
    document.getElementById('sha').dispatchEvent(e);
    return e.defaultPrevented;
  })()`);
  const info = await b.waitFor(`(t => /^beside.wav: .*mono$/.test(t) && t)(document.getElementById('bg-info').textContent)`, 10000,
    'the file dropped beside the zone');
  check(dropped && /44100 samples at 22050 Hz/.test(info), `a file dropped beside the zone is taken, not opened by the browser ("${info}")`);

  await b.eval(`(() => { const t = document.getElementById('bank'); t.focus(); t.setSelectionRange(0, 0); })()`);
  await b.page('Input.insertText', { text: 'stages seven\n' });
  const stale = await b.waitFor(`!document.getElementById('bank-error').hidden && ({
    plots: document.querySelectorAll('#bank-plots canvas').length, info: document.getElementById('bank-info').textContent })`,
    5000, 'the bank error');
  check(stale.plots === 0 && stale.info === '', 'a bank with a fault shows no plots of the last good one');

  await b.eval(`(() => { document.getElementById('demotexts').click(); const s = document.getElementById('lib');
    s.value = 'blockvox'; s.dispatchEvent(new Event('change')); })()`);
  await b.eval(`(() => { const t = document.getElementById('score'); t.focus(); t.select(); })()`);
  await b.page('Input.insertText', { text: '# no blocks\n' });
  await b.eval(`document.getElementById('render').click()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering'`, 30000, 'the empty render');
  const empty = await b.eval(`({ state: document.body.dataset.state, error: document.getElementById('render-error').textContent,
    wav: document.getElementById('dl-wav').hasAttribute('href'), play: document.getElementById('play').disabled })`);
  check(empty.state === 'error' && !empty.wav && empty.play, `an empty blocks text offers no WAV: "${empty.error}"`);
  await b.eval(`(() => { document.getElementById('demotexts').click(); const s = document.getElementById('lib');
    s.value = 'scorevox'; s.dispatchEvent(new Event('change')); })()`);
}

const DEMO_SHA = {};

async function main() {
  if (!haveChromium()) {
    console.log(`test-web: SKIPPED: no Chromium at ${CHROMIUM}`);
    return 0;
  }
  const dir = mkdtempSync(path.join(tmpdir(), 'vox-web-test-'));
  const server = await serve(web, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const b = await Browser.launch();
  b.url = url;
  const problems = [];
  const offsite = [];
  b.on((m) => {
    if (m.method === 'Runtime.exceptionThrown') problems.push(`exception: ${m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text}`);
    if (m.method === 'Runtime.consoleAPICalled' && ['error', 'assert', 'warning'].includes(m.params.type))
      problems.push(`console.${m.params.type}: ${m.params.args.map((a) => a.value ?? a.description).join(' ')}`);
    if (m.method === 'Network.requestWillBeSent' && !/^(http:\/\/127\.0\.0\.1:\d+\/|blob:|data:)/.test(m.params.request.url))
      offsite.push(m.params.request.url);
    if (m.method === 'Log.entryAdded' && ['error', 'warning'].includes(m.params.entry.level))
      problems.push(`${m.params.entry.source} ${m.params.entry.level}: ${m.params.entry.text} ${m.params.entry.url || ''}`);
  });
  try {
    await b.page('Runtime.enable');
    await b.page('Log.enable');
    await b.page('Page.enable');
    await b.page('Network.enable');
    await b.page('Page.navigate', { url });
    await b.waitFor(`document.body && document.body.dataset.state === 'ready'`, 30000, 'the page to start');
    console.log(`test-web: ${url} in ${CHROMIUM}`);

    for (const lib of ['dryvox', 'blockvox', 'scorevox']) {
      const r = await renderin(b, lib);
      check(r.state === 'rendered', `${lib}: the page renders the demo (${r.status}${r.error ? ' ' + r.error : ''})`);
      if (r.state !== 'rendered') continue;
      const n = nativerender(dir, lib, r.texts, r.p);
      check(r.sha === n.samples, `${lib}: samples equal the native render's, SHA-256 ${r.sha}`);
      DEMO_SHA[lib] = r.sha;
      check(r.wav === n.wav, `${lib}: the WAV download equals vox's file byte for byte`);
      const ms = /in ([\d.]+) ms/.exec(r.status);
      console.log(`     ${lib}: page ${ms ? ms[1] : '?'} ms, native vox ${(n.seconds * 1000).toFixed(1)} ms (information only)`);
      if (lib === 'scorevox') {
        check(r.vtt === readFileSync(path.join(dir, 'captions.vtt'), 'utf8'), 'scorevox: the captions equal vox\'s WebVTT file');
        const demo = readFileSync(path.resolve(build, 'demo/demo.wav'));
        check(r.sha === sha256(demo.subarray(44)), 'scorevox: the page\'s first render is make demo\'s demo.wav');
      }
    }

    const t = await renderin(b, 'scorevox', 1);
    const nt = nativerender(dir, 'scorevox', t.texts, t.p);
    check(nt.traces.length > 0 && JSON.stringify(t.messages) === JSON.stringify(nt.traces),
      `scorevox with trace position 1: the page shows vox's ${nt.traces.length} trace texts ("${t.messages[0]}", ...)`);
    await b.eval(`document.getElementById('trace').value = '0'`);

    await b.eval(`document.getElementById('play').click()`);
    await b.waitFor(`document.querySelector('.cursor').style.display === 'block' &&
      document.getElementById('caption').textContent !== ''`, 5000, 'the cursor and a caption while playing');
    check(true, 'Play moves the cursor and shows the caption');
    // A click at three quarters of the waveform plays the third phrase.
    await b.eval(`(() => { const v = document.querySelector('.view'), r = v.getBoundingClientRect();
      v.dispatchEvent(new MouseEvent('click', { clientX: r.left + 0.75 * r.width, clientY: r.top + 5, bubbles: true })); })()`);
    const third = await b.waitFor(`(document.getElementById('caption').textContent.match(/echo carries/) || [''])[0]`, 5000,
      'the third caption after a click on the waveform');
    check(third === 'echo carries', 'a click on the waveform plays from there, with that phrase\'s caption');
    await b.eval(`document.getElementById('stop').click()`);

    await layout(b);
    const ax = await axnodes(b);
    const named = (role, name) => ax.some((n) => n.role === role && n.name === name);
    check(named('heading', 'Score') && named('heading', 'Wavetable bank'), 'the editors\' titles are headings');
    check(named('slider', 'Waveform: play position') && named('slider', 'Spectrogram: play position'),
      'the views are named sliders for a screen reader');
    check(named('textbox', 'Score') && named('textbox', 'Wavetable bank'), 'the editors are named by their titles');
    await viewsandhelp(b);
    await keyboard(b, dir);
    await longscore(b, dir);

    const f = await typefault(b);
    check(f.error === `score.vxs:${f.line}: bad steady duration in 'G#4@'`,
      `a fault typed on line ${f.line} is reported there, as itself (no glide suggested that would lead to it): "${f.error}"`);
    check(f.marked.length === 1 && f.marked[0] === String(f.line), `the editor marks line ${f.line} (marked: ${f.marked.join(', ')})`);
    const tied = await b.eval(`(() => { const t = document.getElementById('score'), e = document.getElementById('score-error');
      return t.getAttribute('aria-invalid') === 'true' && t.getAttribute('aria-describedby').split(' ').includes('score-error')
        && e.getAttribute('role') === 'alert'; })()`);
    check(tied, 'the score error is announced (an alert) and tied to its editor (aria-invalid, aria-describedby)');

    await b.waitFor(`(localStorage.getItem('vox.state') || '').includes('G#4@')`, 5000, 'the page to keep the text');
    await b.page('Page.reload');
    await b.waitFor(`document.body && document.body.dataset.state === 'ready'`, 30000, 'the page to start again');
    const kept = await b.eval(`document.getElementById('score-error').textContent`);
    check(kept === f.error, `a reload keeps the score as typed, fault and all`);
    await b.eval(`document.getElementById('demotexts').click()`);
    const back = await b.waitFor(`document.getElementById('score-error').hidden &&
      document.getElementById('score').value.includes('caption "vox: a wavetable voice')`, 5000, 'the demo texts');
    check(back, `Demo texts brings the demo back`);

    await renderin(b, 'scorevox');
    const e = await rendererror(b);
    check(e.state === 'error' && /\(code -100 VOX_UNPLAYABLE_SET\)/.test(e.error),
      `a note on an empty set stops the render with the engine's code: "${e.error}"`);
    check(e.beside === e.error && e.besideShown, 'the failure is shown beside Render too');
    check(e.cleared.length === 0, `a failed render clears the last result${e.cleared.length ? ': ' + e.cleared.join(', ') + ' stayed' : ''}`);

    const bg = await dropbackground(b, path.resolve(build, 'demo/background-source.wav'));
    check(bg.state === 'rendered' && /: 44100 samples at 22050 Hz, mono$/.test(bg.info),
      `a chosen audio file becomes the background, resampled to the rate ("${bg.info}", ${bg.status})`);

    await edges(b, dir);
    await ratecheck(b, dir);
    await sharing(b, dir);
    await offline(b, server);
    check(offsite.length === 0, `the page asks nothing of any other host${offsite.length ? ': ' + offsite.join(', ') : ''}`);
    check(problems.length === 0, `the console shows no error${problems.length ? ':\n       ' + problems.join('\n       ') : ''}`);
  } finally {
    await b.close();
    server.close();
    rmSync(dir, { recursive: true, force: true });
  }
  console.log(`test-web: ${passed} passed, ${failures.length} failed`);
  return failures.length ? 1 : 0;
}

const watchdog = setTimeout(() => { console.log('test-web: FAILED: no result within 400 s'); process.exit(1); }, 400000);
main().then((code) => { clearTimeout(watchdog); process.exit(code); },
  (e) => { clearTimeout(watchdog); console.log(`test-web: FAILED: ${e.stack || e}`); process.exit(1); });
