// SPDX-License-Identifier: MIT
// Serves a folder (the built page) on 127.0.0.1, for `make web-serve` and the
// browser test. Only files under the folder are served; nothing is written.
//
//   node web/serve.mjs [FOLDER] [PORT]     (PORT 0 or taken: any free port)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.wav': 'audio/wav', '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8', '.vxs': 'text/plain; charset=utf-8', '.vxb': 'text/plain; charset=utf-8',
};

async function respond(root, req, res) {
  const url = new URL(req.url, 'http://localhost');
  let rel = decodeURIComponent(url.pathname);
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.resolve(root, '.' + rel);
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403).end('forbidden\n');
    return;
  }
  try {
    if (!(await stat(file)).isFile()) throw new Error('not a file');
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
    res.end(req.method === 'HEAD' ? undefined : body);
  } catch {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
  }
}

// Resolves to the listening server once it has a port; a taken port falls
// back to any free one.
export function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = createServer((req, res) => {
    respond(root, req, res).catch(() => res.destroy());
  });
  return new Promise((resolve, reject) => {
    server.once('error', (e) => {
      if (e.code !== 'EADDRINUSE' || port === 0) return reject(e);
      server.listen(0, '127.0.0.1', () => resolve(server));
    });
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  if (process.argv.includes('--help') || process.argv.includes('-h')) {
    console.log('usage: node web/serve.mjs [FOLDER] [PORT]\nServes FOLDER (default build-web) on 127.0.0.1:PORT ' +
      '(default 8000; 0 or a taken port: any free one) until Ctrl-C.');
    process.exit(0);
  }
  const folder = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] ?? 8000);
  try {
    if (!(await stat(path.join(folder, 'index.html'))).isFile()) throw new Error();
  } catch {
    console.error(`web-serve: ${folder}/index.html not found; run make web first`);
    process.exit(1);
  }
  const server = await serve(folder, port);
  console.log(`Serving ${folder} at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
}
