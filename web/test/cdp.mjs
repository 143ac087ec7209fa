// SPDX-License-Identifier: MIT
// A headless Chromium driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe: commands on the browser's fd 3, replies and
// events on its fd 4, each message a JSON text closed by a zero byte).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

const KEYS = {
  Tab: { code: 'Tab', vk: 9 }, Enter: { code: 'Enter', vk: 13, text: '\r' }, ' ': { code: 'Space', vk: 32, text: ' ' },
  ArrowLeft: { code: 'ArrowLeft', vk: 37 }, ArrowRight: { code: 'ArrowRight', vk: 39 },
  '+': { code: 'Equal', vk: 187, text: '+' }, '0': { code: 'Digit0', vk: 48, text: '0' },
  Home: { code: 'Home', vk: 36 }, End: { code: 'End', vk: 35 }, Escape: { code: 'Escape', vk: 27 },
};

export function haveChromium() {
  return existsSync(CHROMIUM);
}

// Chromium's helper processes outlive the browser for a moment and write
// into the profile until they end: waits (5 s at most) until no process
// names the profile on its command line.
async function helpersgone(profile) {
  const named = () => readdirSync('/proc').some((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes(profile);
    } catch {
      return false;
    }
  });
  for (let t = 0; t < 50 && existsSync('/proc/self') && named(); ++t) await new Promise((r) => setTimeout(r, 100));
}

export class Browser {
  static async launch({ width = 1400, height = 1300 } = {}) {
    const profile = mkdtempSync(path.join(tmpdir(), 'vox-chromium-'));
    const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage',
      '--mute-audio', '--autoplay-policy=no-user-gesture-required', `--window-size=${width},${height}`,
      `--user-data-dir=${profile}`, '--remote-debugging-pipe', 'about:blank'];
    const proc = spawn(CHROMIUM, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const b = new Browser(proc, profile);
    const { targetInfos } = await b.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const targetId = page ? page.targetId : (await b.send('Target.createTarget', { url: 'about:blank' })).targetId;
    b.session = (await b.send('Target.attachToTarget', { targetId, flatten: true })).sessionId;
    return b;
  }

  constructor(proc, profile) {
    this.proc = proc;
    this.profile = profile;
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    let buf = Buffer.alloc(0);
    proc.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    proc.stdio[4].on('data', (d) => {
      buf = Buffer.concat([buf, d]);
      for (let end; (end = buf.indexOf(0)) >= 0; buf = buf.subarray(end + 1)) this.receive(JSON.parse(buf.subarray(0, end)));
    });
    this.exited = new Promise((resolve) => proc.on('exit', resolve));
    this.exited.then(() => {
      for (const { reject } of this.pending.values()) reject(new Error(`Chromium exited\n${this.stderr}`));
    });
  }

  receive(msg) {
    if (msg.id && this.pending.has(msg.id)) {
      const { resolve, reject, method } = this.pending.get(msg.id);
      this.pending.delete(msg.id);
      if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
      else resolve(msg.result);
      return;
    }
    for (const l of this.listeners) l(msg);
  }

  // A command to the browser, or with `session` to the page.
  send(method, params = {}, session = undefined) {
    const id = this.next++;
    const msg = { id, method, params };
    if (session) msg.sessionId = session;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.proc.stdio[3].write(JSON.stringify(msg) + '\0');
    });
  }

  page(method, params) {
    return this.send(method, params, this.session);
  }

  on(fn) {
    this.listeners.push(fn);
  }

  // Evaluates an expression in the page (awaiting a promise); returns its value.
  async eval(expression) {
    const r = await this.page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      const e = r.exceptionDetails;
      throw new Error(`in the page: ${e.exception ? e.exception.description : e.text}`);
    }
    return r.result.value;
  }

  // Presses a key as a person does: down (with its text, which activates
  // buttons and links) and up. `shift` holds Shift down.
  async press(key, { shift = false } = {}) {
    const k = KEYS[key];
    const modifiers = shift ? 8 : 0;
    await this.page('Input.dispatchKeyEvent', { type: 'keyDown', key, code: k.code, windowsVirtualKeyCode: k.vk,
      modifiers, ...(k.text ? { text: k.text } : {}) });
    await this.page('Input.dispatchKeyEvent', { type: 'keyUp', key, code: k.code, windowsVirtualKeyCode: k.vk, modifiers });
  }

  // Moves the focus with Tab until the element `id` has it; fails when it is
  // not reached within `most` presses.
  async tabTo(id, most = 80) {
    for (let n = 0; n < most; ++n) {
      if (await this.eval(`document.activeElement && document.activeElement.id === ${JSON.stringify(id)}`)) return n;
      await this.press('Tab');
    }
    throw new Error(`#${id} is not reached by Tab within ${most} presses`);
  }

  async waitFor(expression, timeoutMs, what) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.eval(expression);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch { /* already gone */ }
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    await this.exited;
    await helpersgone(this.profile);
    try {
      rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) {
      console.log(`note: could not remove ${this.profile} (${e.code})`);
    }
  }
}
