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
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { serve } from '../serve.mjs';
import { Browser, CHROMIUM, haveChromium } from './cdp.mjs';

const [build = 'build', web = 'build-web'] = process.argv.slice(2);
const vox = path.resolve(build, 'vox');
const background = path.resolve(build, 'demo/background.wav');
const failures = [];

function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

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
  const run = spawnSync(vox, args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`vox ${args.join(' ')}: ${run.stderr}`);
  const wav = readFileSync(out);
  const time = /time ([\d.]+) s/.exec(run.stderr);
  const traces = run.stderr.split('\n').filter((l) => l.startsWith('engine: ')).map((l) => l.slice(8));
  return { samples: sha256(wav.subarray(44)), wav: sha256(wav), traces, seconds: time ? Number(time[1]) : NaN };
}

async function renderin(b, lib, trace = 0) {
  await b.eval(`(() => { document.getElementById('trace').value = '${trace}';
    const s = document.getElementById('lib'); s.value = '${lib}';
    s.dispatchEvent(new Event('change')); document.getElementById('render').click(); })()`);
  await b.waitFor(`document.body.dataset.state !== 'rendering' && document.body.dataset.state`, 60000, `${lib} to render`);
  return b.eval(`(async () => {
    const v = (id) => document.getElementById(id).value;
    const blob = async (id) => {
      const a = document.getElementById(id);
      return a.href ? new Uint8Array(await (await fetch(a.href)).arrayBuffer()) : null;
    };
    const hex = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
      (x) => x.toString(16).padStart(2, '0')).join('');
    const wav = await blob('dl-wav'), vtt = await blob('dl-vtt');
    return { state: document.body.dataset.state, status: document.getElementById('status').textContent,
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
  return b.eval(`({ state: document.body.dataset.state, error: document.getElementById('param-error').textContent })`);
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

async function main() {
  if (!haveChromium()) {
    console.log(`test-web: SKIPPED: no Chromium at ${CHROMIUM}`);
    return 0;
  }
  const dir = mkdtempSync(path.join(tmpdir(), 'vox-web-test-'));
  const server = await serve(web, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const b = await Browser.launch();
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

    const shot = await b.page('Page.captureScreenshot', { format: 'png' });
    const file = path.resolve(web, 'screenshot.png');
    writeFileSync(file, Buffer.from(shot.data, 'base64'));
    console.log(`     screenshot: ${file}`);

    const f = await typefault(b);
    check(f.error.startsWith(`score.vxs:${f.line}:`), `a fault typed on line ${f.line} is reported there: "${f.error}"`);
    check(f.marked.length === 1 && f.marked[0] === String(f.line), `the editor marks line ${f.line} (marked: ${f.marked.join(', ')})`);

    await b.waitFor(`(localStorage.getItem('vox.texts') || '').includes('G#4@')`, 5000, 'the page to keep the text');
    await b.page('Page.reload');
    await b.waitFor(`document.body && document.body.dataset.state === 'ready'`, 30000, 'the page to start again');
    const kept = await b.eval(`document.getElementById('score-error').textContent`);
    check(kept === f.error, `a reload keeps the score as typed, fault and all`);
    await b.eval(`document.getElementById('demotexts').click()`);
    const back = await b.eval(`({ hidden: document.getElementById('score-error').hidden,
      same: document.getElementById('score').value.includes('caption "vox: a wavetable voice') })`);
    check(back.hidden && back.same, `Demo texts brings the demo back`);

    const e = await rendererror(b);
    check(e.state === 'error' && /\(code -100 VOX_UNPLAYABLE_SET\)/.test(e.error),
      `a note on an empty set stops the render with the engine's code: "${e.error}"`);

    const bg = await dropbackground(b, path.resolve(build, 'demo/background-source.wav'));
    check(bg.state === 'rendered' && /: 44100 samples at 22050 Hz, mono$/.test(bg.info),
      `a chosen audio file becomes the background, resampled to the rate ("${bg.info}", ${bg.status})`);

    check(offsite.length === 0, `the page asks nothing of any other host${offsite.length ? ': ' + offsite.join(', ') : ''}`);
    check(problems.length === 0, `the console shows no error${problems.length ? ':\n       ' + problems.join('\n       ') : ''}`);
  } finally {
    await b.close();
    server.close();
    rmSync(dir, { recursive: true, force: true });
  }
  console.log(failures.length ? `test-web: ${failures.length} check(s) FAILED` : 'test-web: all checks passed');
  return failures.length ? 1 : 0;
}

const watchdog = setTimeout(() => { console.log('test-web: FAILED: no result within 180 s'); process.exit(1); }, 180000);
main().then((code) => { clearTimeout(watchdog); process.exit(code); },
  (e) => { clearTimeout(watchdog); console.log(`test-web: FAILED: ${e.stack || e}`); process.exit(1); });
