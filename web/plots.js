// SPDX-License-Identifier: MIT
// Drawing: the bank's stage tables, the waveform and the spectrogram of a
// render. Plain canvas; nothing here touches the samples' values.
'use strict';

const plots = (() => {
  const FULL = 32768;

  // One row per set: its six stage tables side by side.
  function bank(container, info) {
    container.replaceChildren();
    const cell = 56, h = 36;
    for (let s = 0; s < info.sets.length; ++s) {
      const tables = info.sets[s];
      const row = document.createElement('div');
      row.className = 'set';
      const label = document.createElement('span');
      label.textContent = `set ${s} · ${tables[0] ? tables[0].length : 0}`;
      const c = document.createElement('canvas');
      c.width = cell * tables.length;
      c.height = h;
      c.title = `set ${s}: ${tables.length} stage tables`;
      const g = c.getContext('2d');
      tables.forEach((t, k) => table(g, t, k * cell, cell - 4, h));
      row.append(label, c);
      container.append(row);
    }
  }

  function table(g, t, x0, w, h) {
    g.fillStyle = '#f1efe9';
    g.fillRect(x0, 0, w, h);
    g.strokeStyle = '#c9c5bb';
    g.beginPath();
    g.moveTo(x0, h / 2);
    g.lineTo(x0 + w, h / 2);
    g.stroke();
    if (!t.length) return;
    g.strokeStyle = '#2f6f8f';
    g.beginPath();
    for (let i = 0; i < t.length; ++i) {
      const x = x0 + (t.length > 1 ? (i * w) / (t.length - 1) : w / 2);
      const y = h / 2 - (t[i] / FULL) * (h / 2 - 1);
      if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
    }
    g.stroke();
  }

  // Lowest and highest sample of each pixel column, phrase ends (sample
  // positions) as faint lines.
  function wave(canvas, samples, ends) {
    const g = canvas.getContext('2d');
    const w = canvas.width, h = canvas.height;
    g.fillStyle = '#10141a';
    g.fillRect(0, 0, w, h);
    if (!samples.length) return;
    g.strokeStyle = '#3a4656';
    for (const at of ends) {
      const x = Math.round((at / samples.length) * w) + 0.5;
      g.beginPath(); g.moveTo(x, 0); g.lineTo(x, h); g.stroke();
    }
    g.fillStyle = '#7fc4e0';
    for (let x = 0; x < w; ++x) {
      const a = Math.floor((x * samples.length) / w);
      const b = Math.max(a + 1, Math.floor(((x + 1) * samples.length) / w));
      let lo = FULL, hi = -FULL;
      for (let i = a; i < b; ++i) {
        if (samples[i] < lo) lo = samples[i];
        if (samples[i] > hi) hi = samples[i];
      }
      const y0 = h / 2 - (hi / FULL) * (h / 2), y1 = h / 2 - (lo / FULL) * (h / 2);
      g.fillRect(x, y0, 1, Math.max(1, y1 - y0));
    }
  }

  // In-place radix-2 FFT of re/im (length a power of two).
  function fft(re, im) {
    const n = re.length;
    for (let i = 1, j = 0; i < n; ++i) {
      let bit = n >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) {
        [re[i], re[j]] = [re[j], re[i]];
        [im[i], im[j]] = [im[j], im[i]];
      }
    }
    for (let len = 2; len <= n; len <<= 1) {
      const ang = (-2 * Math.PI) / len, wr = Math.cos(ang), wi = Math.sin(ang);
      for (let i = 0; i < n; i += len) {
        let cr = 1, ci = 0;
        for (let k = 0; k < len / 2; ++k) {
          const a = i + k, b = a + len / 2;
          const tr = re[b] * cr - im[b] * ci, ti = re[b] * ci + im[b] * cr;
          re[b] = re[a] - tr; im[b] = im[a] - ti;
          re[a] += tr; im[a] += ti;
          const nr = cr * wr - ci * wi;
          ci = cr * wi + ci * wr;
          cr = nr;
        }
      }
    }
  }

  // Magnitude in decibels to a dark-to-bright colour.
  function colour(db) {
    const v = Math.min(1, Math.max(0, (db + 100) / 90));
    return [Math.round(255 * Math.min(1, v * 1.6)), Math.round(255 * v * v), Math.round(80 + 120 * (1 - v) * v)];
  }

  // One Hann-windowed FFT per pixel column, from 0 at the bottom to a quarter
  // of the rate at the top (where the voice and its first harmonics lie).
  function spectrum(canvas, samples) {
    const g = canvas.getContext('2d');
    const w = canvas.width, h = canvas.height, n = 512;
    const img = g.createImageData(w, h);
    const re = new Float64Array(n), im = new Float64Array(n);
    const win = Float64Array.from({ length: n }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n));
    for (let x = 0; x < w; ++x) {
      const centre = Math.floor(((x + 0.5) * samples.length) / w);
      for (let i = 0; i < n; ++i) {
        const k = centre - n / 2 + i;
        re[i] = k >= 0 && k < samples.length ? (samples[k] / FULL) * win[i] : 0;
        im[i] = 0;
      }
      fft(re, im);
      for (let y = 0; y < h; ++y) {
        const bin = Math.floor(((h - 1 - y) * (n / 4)) / h);
        const mag = Math.hypot(re[bin], im[bin]) / (n / 4);
        const [r, gr, b] = colour(20 * Math.log10(mag + 1e-12));
        const o = 4 * (y * w + x);
        img.data[o] = r; img.data[o + 1] = gr; img.data[o + 2] = b; img.data[o + 3] = 255;
      }
    }
    g.putImageData(img, 0, 0);
  }

  return { bank, wave, spectrum };
})();
