// What the page's tests share: a static server for the built page (with or
// without the isolation headers, logging every request it gets), Debian's
// chromium through playwright-core, WAV files made here, and the native
// program's outputs to compare with.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const pageDir = process.env.ZORVIK_WEB_PAGE || path.join(root, 'build-web', 'page');
export const nativeProgram = process.env.ZORVIK_NATIVE || path.join(root, 'build-test', 'release', 'zorvik');

// One of the page's own modules (web/page/), which import no other. Node.js
// before 20.19 takes a .js file outside a package of "type": "module" for
// CommonJS, so it is loaded from its source, which a data: URL makes an ES
// module on every version.
export function pageModule(name) {
  const source = readFileSync(path.join(root, 'web', 'page', name), 'utf8');
  return import(`data:text/javascript;charset=utf-8,${encodeURIComponent(source)}`);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// Serves pageDir on a free port; `requests` lists every path asked for.
export async function servePage({ isolated }) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const name = request.url.split('?')[0] === '/' ? 'index.html' : request.url.split('?')[0].slice(1);
    let body;
    try {
      body = readFileSync(path.join(pageDir, path.basename(name)));
    } catch {
      response.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' };
    if (isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    response.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() };
}

// Debian's chromium with a fresh profile on disk, as a user's: a private
// window keeps the page's storage in memory, where writes are several times
// slower. This machine's network is closed: every background service of
// chromium is off, or it waits for connections that never come.
export function launchBrowser() {
  return chromium.launchPersistentContext(tempDir('profile'), {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// A new page, loaded until its module is fetched. With `pickedFolder`,
// showDirectoryPicker hands out a folder of the page's own storage (the
// real picker needs a user), so the folder path can be tested; with
// `noFolderPicker` the page is without it, as in Firefox and Safari.
export async function openPage(browser, url, { pickedFolder = false, noFolderPicker = false } = {}) {
  const page = await browser.newPage();
  if (pickedFolder) {
    await page.addInitScript(() => {
      self.showDirectoryPicker = async () =>
        (await navigator.storage.getDirectory()).getDirectoryHandle('picked', { create: true });
    });
  }
  if (noFolderPicker) await page.addInitScript(() => { delete self.showDirectoryPicker; });
  await page.goto(url);
  await page.waitForFunction(() => self.zorvik && self.zorvik.ready);
  return page;
}

// Picks files (or a folder), sets the options, converts, and waits for the
// run's record (self.zorvik.runs).
export async function convertOnPage(page, { files = [], folder = null, direction = 'w2n', header = 'whs', save = 'zip' }) {
  if (files.length) await page.setInputFiles('#files', files);
  if (folder) await page.setInputFiles('#folder', folder);
  await page.check(`input[name="direction"][value="${direction}"]`);
  await page.check(`input[name="header"][value="${header}"]`);
  await page.selectOption('#save', save);
  const runs = await page.evaluate(() => self.zorvik.runs.length);
  await page.click('#convert');
  await page.waitForFunction((n) => self.zorvik.runs.length > n, runs, { timeout: 600_000 });
  return page.evaluate(() => self.zorvik.runs[self.zorvik.runs.length - 1]);
}

export function tempDir(name) {
  return mkdtempSync(path.join(process.env.ZORVIK_WEB_TMP || tmpdir(), `zorvik-web-${name}-`));
}

// The program in a terminal, as it needs one.
export function runNative(args, cwd) {
  execFileSync(path.join(root, 'scripts', 'in-terminal'), [nativeProgram, ...args], { cwd, stdio: 'ignore' });
}

// A PCM WAV file of `frames` frames: each channel a random walk of its own
// with steps of about 2^(bits - 6), so that blocks take many widths.
export function wavBytes({ bits, channels, frames, seed = 1, rate = 44100 }) {
  const bytesPerSample = bits / 8;
  const data = Buffer.alloc(frames * channels * bytesPerSample);
  let state = seed >>> 0;
  const random = () => ((state = (Math.imul(state, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const walk = new Array(channels).fill(0);
  const full = 2 ** bits;
  const step = 2 ** Math.max(bits - 6, 1);
  for (let i = 0, at = 0; i < frames; ++i) {
    for (let c = 0; c < channels; ++c, at += bytesPerSample) {
      walk[c] = (walk[c] + Math.floor((random() - 0.5) * step) + full) % full;
      data.writeUIntLE(walk[c], at, bytesPerSample);
    }
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * bytesPerSample, 28);
  header.writeUInt16LE(channels * bytesPerSample, 32);
  header.writeUInt16LE(bits, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

export function writeFile(file, bytes) {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, bytes);
  return file;
}

// Every file below dir, by its path relative to dir with "/".
export function filesBelow(dir) {
  const out = execFileSync('find', ['.', '-type', 'f'], { cwd: dir, encoding: 'utf8' });
  return out.split('\n').filter(Boolean).map((name) => name.slice(2)).sort();
}

// The memory of the browser: the proportional set size of every process
// below this one whose program is chromium, in bytes (/proc/PID/smaps_rollup).
export function browserMemory() {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) || []), Number(pid)]);
    } catch { /* ended meanwhile */ }
  }
  let bytes = 0;
  const visit = (pid) => {
    for (const child of children.get(pid) || []) {
      try {
        if (readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('chrom')) {
          bytes += 1024 * Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${child}/smaps_rollup`, 'utf8'))[1]);
        }
      } catch { /* ended meanwhile */ }
      visit(child);
    }
  };
  visit(process.pid);
  return bytes;
}
