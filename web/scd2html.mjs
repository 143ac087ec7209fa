// SPDX-License-Identifier: MIT
// The page's help, made at build time from the man pages' scdoc sources (the
// text that `vox help` and the man pages show), so that the page keeps no
// second copy of the formats:
//   node web/scd2html.mjs OUT.html PAGE.scd...
// Takes what those pages use of scdoc: a title line, # and ## headings,
// paragraphs, ``` literal blocks, *bold* and _underlined_ words, \\ escapes,
// and terms followed by tab-indented descriptions (a list of definitions).
import { readFileSync, writeFileSync, renameSync } from 'node:fs';

const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// Inline text: backslash escapes first, then *bold* and _underline_.
function inline(text) {
  const held = [];
  let s = text.replace(/\\(.)/g, (_, c) => { held.push(c); return `\u0000${held.length - 1}\u0000`; });
  s = escape(s)
    .replace(/\*([^*]+)\*/g, '<strong>$1</strong>')
    .replace(/(^|[^\w])_([^_]+)_(?=$|[^\w])/g, '$1<em>$2</em>');
  return s.replace(/\u0000(\d+)\u0000/g, (_, k) => escape(held[Number(k)]));
}

const slug = (s) => s.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');

function page(source) {
  const lines = source.replace(/\r\n/g, '\n').split('\n');
  const title = lines.shift().trim();
  const name = title.replace(/\(\d\)$/, '');
  const out = [`<section class="manpage" id="help-${slug(name)}" aria-labelledby="help-${slug(name)}-title">`,
    `<h3 id="help-${slug(name)}-title">${escape(title)}</h3>`];
  let para = [], dl = null, dd = null;
  const flushpara = () => { if (para.length) out.push(`<p>${inline(para.join(' '))}</p>`); para = []; };
  const flushdd = () => { if (dd) { dl.push(`<dd>${inline(dd.join(' '))}</dd>`); dd = null; } };
  const flushdl = () => { flushdd(); if (dl) out.push(`<dl>${dl.join('')}</dl>`); dl = null; };
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i];
    if (line.startsWith('```')) {
      flushpara(); flushdl();
      const block = [];
      for (++i; i < lines.length && !lines[i].startsWith('```'); ++i) block.push(lines[i]);
      out.push(`<pre>${escape(block.join('\n'))}</pre>`);
    } else if (/^#{1,2} /.test(line)) {
      flushpara(); flushdl();
      const level = line.startsWith('## ') ? 5 : 4, text = line.replace(/^#+ /, '');
      out.push(`<h${level} id="help-${slug(name)}-${slug(text)}">${escape(text)}</h${level}>`);
    } else if (line.startsWith('\t')) {
      // A description: the line before it (in para) was its term.
      if (dd === null) {
        const term = para.pop();
        flushpara();
        if (!dl) dl = [];
        // An option's entry is named by its long form, for the page's hints.
        const option = /--([a-z][a-z-]*)/.exec(term);
        dl.push(`<dt${option ? ` data-option="${option[1]}"` : ''}>${inline(term)}</dt>`);
        dd = [];
      }
      dd.push(line.trim());
    } else if (!line.trim()) {
      flushdd();
      flushpara();
    } else {
      if (dd !== null) flushdd();
      else if (dl && !lines[i + 1]?.startsWith('\t')) flushdl();
      para.push(line.trim());
    }
  }
  flushpara();
  flushdl();
  out.push('</section>');
  return out.join('\n');
}

const [outfile, ...sources] = process.argv.slice(2);
if (!outfile || !sources.length) {
  console.error('usage: node web/scd2html.mjs OUT.html PAGE.scd...');
  process.exit(2);
}
const html = `<!-- Made from the man pages' sources by web/scd2html.mjs; do not edit. -->\n${
  sources.map((f) => page(readFileSync(f, 'utf8'))).join('\n')}\n`;
writeFileSync(`${outfile}.tmp`, html);
renameSync(`${outfile}.tmp`, outfile);
