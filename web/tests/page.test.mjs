// The page in Debian's chromium, against the native program: every output
// byte for byte the program's, the program's messages for damaged files
// while the rest go on, no request after the page has loaded, a file of a
// gigabyte streamed with the module's memory bounded, and the build without
// threads where the page is not cross-origin isolated.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, createWriteStream, mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  convertOnPage, filesBelow, launchBrowser, openPage, pageDir, root, runNative, servePage, tempDir, wavBytes, writeFile,
} from './support.mjs';

const formats = [
  { bits: 8, channels: 1, frames: 0 },
  { bits: 8, channels: 2, frames: 513 },
  { bits: 16, channels: 1, frames: 512 },
  { bits: 16, channels: 2, frames: 400_000 },  // enough chunks for the pool's threads
  { bits: 24, channels: 1, frames: 70_001, rate: 48000 },
  { bits: 24, channels: 2, frames: 511, rate: 96000 },
  { bits: 32, channels: 1, frames: 1 },
  { bits: 32, channels: 2, frames: 200_000, rate: 48000 },  // and another, in the same run
];
const headerModes = ['whs', 'whe', 'wha'];

let browser;
let isolated;
let work;
before(async () => {
  browser = await launchBrowser();
  isolated = await servePage({ isolated: true });
  work = tempDir('formats');
});
after(async () => {
  await browser.close();
  isolated.close();
});

// The WAV files of every format, and the program's outputs of them: its NCW
// files, and the WAV files it decodes from those with each header mode.
function makeFormatFixtures() {
  const wavs = formats.map((format, i) =>
    writeFile(path.join(work, 'wav', `f${i}_${format.bits}bit_${format.channels}ch.wav`), wavBytes({ ...format, seed: i + 1 })));
  const ncwDir = path.join(work, 'native-ncw');
  mkdirSync(ncwDir);
  for (const wav of wavs) copyFileSync(wav, path.join(ncwDir, path.basename(wav)));
  runNative(wavs.map((wav) => path.basename(wav)), ncwDir);
  const ncws = wavs.map((wav) => path.join(ncwDir, path.basename(wav, '.wav') + '.ncw'));
  for (const mode of headerModes) {
    const dir = path.join(work, `native-${mode}`);
    mkdirSync(dir);
    for (const ncw of ncws) copyFileSync(ncw, path.join(dir, path.basename(ncw)));
    runNative([`-${mode}`, ...ncws.map((ncw) => path.basename(ncw))], dir);
  }
  return { wavs, ncws };
}

async function savedZip(page, run) {
  const download = await page.waitForEvent('download');
  assert.equal(download.suggestedFilename(), 'zorvik.zip');
  const dir = tempDir('zip');
  await download.saveAs(path.join(dir, 'zorvik.zip'));
  execFileSync('unzip', ['-q', 'zorvik.zip', '-d', 'out'], { cwd: dir });
  return path.join(dir, 'out');
}

function assertSameBytes(actual, expected) {
  assert.ok(readFileSync(actual).equals(readFileSync(expected)), `${actual} differs from ${expected}`);
}

// No request reached the server since `count` of them, and the browser
// made none anywhere else.
function assertNoRequests(server, count, seen) {
  assert.deepEqual(server.requests.slice(count), [], 'the server got requests after the page had loaded');
  assert.deepEqual(seen.filter((url) => !/^(blob|data):/.test(url)), [], 'the browser made requests after the page had loaded');
}

async function watchedPage(server, options) {
  const page = await openPage(browser, server.url, options);
  const seen = [];
  page.on('request', (request) => seen.push(request.url()));
  return { page, seen, count: server.requests.length };
}

describe('with threads', () => {
  let fixtures;
  before(() => { fixtures = makeFormatFixtures(); });

  test('the page is isolated and runs the threaded build', async () => {
    const { page } = await watchedPage(isolated);
    assert.equal(await page.evaluate(() => self.zorvik.build), 'threads');
    assert.match(await page.textContent('#engine'), /threads and SIMD/);
    await page.close();
  });

  test('every width and channel count both ways, saved as one zip, as the program converts them, with no request', async () => {
    const { page, seen, count } = await watchedPage(isolated, { noFolderPicker: true });
    for (const mode of headerModes) {
      // WAV to NCW once; NCW to WAV with each header mode.
      const files = mode === 'whs' ? [...fixtures.wavs, ...fixtures.ncws] : fixtures.ncws;
      const saved = savedZip(page);
      const run = await convertOnPage(page, { files, header: mode, save: 'zip' });
      const out = await saved;
      assert.deepEqual(run.results.map((r) => r.converted), files.map(() => true));
      for (const [i, wav] of fixtures.wavs.entries()) {
        const name = path.basename(wav, '.wav');
        if (mode === 'whs') assertSameBytes(path.join(out, `${name}.ncw`), fixtures.ncws[i]);
        assertSameBytes(path.join(out, `${name}.wav`), path.join(work, `native-${mode}`, `${name}.wav`));
      }
    }
    assertNoRequests(isolated, count, seen);
    await page.close();
  });

  test('dropped files are picked as files', async () => {
    const { page } = await watchedPage(isolated);
    await page.evaluate(() => {
      const drop = new DataTransfer();
      drop.items.add(new File([new Uint8Array(8)], 'Dropped.wav'));
      drop.items.add(new File(['x'], 'other.txt'));
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: drop, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => document.getElementById('picked').textContent !== '');
    assert.equal(await page.textContent('#picked'), '2 file(s) picked');
    await page.selectOption('#save', 'files');
    await page.click('#convert');
    await page.waitForFunction(() => self.zorvik.runs.length === 1);
    const run = await page.evaluate(() => self.zorvik.runs[0]);
    assert.deepEqual(run.skipped, ['other.txt']);
    assert.equal(run.results[0].problem, 'ERROR: Dropped.wav is not a correct WAV file');
    await page.close();
  });

  test('a folder tree both ways, saved into a picked folder with its subfolders', async () => {
    const tree = path.join(work, 'tree');
    const sources = ['drums/kick.wav', 'drums/snare/Snare.WAV', 'keys/piano.wav', 'keys/deep/er/pad.wav'];
    sources.forEach((name, i) => writeFile(path.join(tree, 'lib', name), wavBytes({ bits: 16 + 8 * (i % 2), channels: 1 + (i % 2), frames: 3000 + i, seed: 50 + i })));
    writeFile(path.join(tree, 'lib', 'keys', 'notes.txt'), Buffer.from('not a sample'));
    runNative(['-w2n', '-rec', 'lib', 'ncw'], tree);
    runNative(['-n2w', '-rec', 'ncw', 'wav'], tree);
    const { page, seen, count } = await watchedPage(isolated, { pickedFolder: true });
    for (const [direction, from, expected] of [['w2n', 'lib', 'ncw'], ['n2w', 'ncw', 'wav']]) {
      await convertOnPage(page, { folder: path.join(tree, from), direction, save: 'folder' });
      const saved = await page.evaluate(async (top) => {
        const files = {};
        const walk = async (dir, prefix) => {
          for await (const [name, handle] of dir.entries()) {
            if (handle.kind === 'directory') await walk(handle, `${prefix}${name}/`);
            else files[prefix + name] = Array.from(new Uint8Array(await (await handle.getFile()).arrayBuffer()));
          }
        };
        const picked = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked');
        await walk(await picked.getDirectoryHandle(top), '');
        return files;
      }, from);
      const expectedFiles = filesBelow(path.join(tree, expected));
      assert.deepEqual(Object.keys(saved).sort(), expectedFiles);
      for (const name of expectedFiles) {
        assert.ok(Buffer.from(saved[name]).equals(readFileSync(path.join(tree, expected, name))), name);
      }
    }
    // Again: the outputs there stay, the new ones get free names.
    await convertOnPage(page, { folder: path.join(tree, 'lib'), direction: 'w2n', save: 'folder' });
    const again = await page.evaluate(async () => {
      const picked = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked');
      const drums = await (await picked.getDirectoryHandle('lib')).getDirectoryHandle('drums');
      const read = async (name) => Array.from(new Uint8Array(await (await (await drums.getFileHandle(name)).getFile()).arrayBuffer()));
      return [await read('kick.ncw'), await read('kick_1.ncw')];
    });
    for (const bytes of again) assert.ok(Buffer.from(bytes).equals(readFileSync(path.join(tree, 'ncw', 'drums', 'kick.ncw'))));
    assertNoRequests(isolated, count, seen);
    await page.close();
  });

  test('damaged files show the program\'s messages while the others are converted and downloaded one by one', async () => {
    const dir = path.join(work, 'damaged');
    // A large NCW file, so that the damage in its middle is found on one of the pool's threads.
    const good = fixtures.ncws[3];
    const ncw = readFileSync(good);
    const damaged = (name, bytes) => writeFile(path.join(dir, name), bytes);
    const widthBroken = Buffer.from(ncw);
    const blockAt = ncw.readUInt32LE(24) + ncw.readUInt32LE(ncw.readUInt32LE(20) + 4 * 300);
    widthBroken.writeInt16LE(77, blockAt + 8);
    const float = wavBytes({ bits: 32, channels: 1, frames: 10 });
    float.writeUInt16LE(3, 20);
    const files = [
      fixtures.wavs[1], good,
      damaged('signature.ncw', Buffer.concat([Buffer.from([0]), ncw.subarray(1)])),
      damaged('cut.ncw', ncw.subarray(0, 600_000)),
      damaged('width.ncw', widthBroken),
      damaged('float.wav', float),
      damaged('notes.txt', Buffer.from('hello')),
    ];
    const { page, seen, count } = await watchedPage(isolated);
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    const run = await convertOnPage(page, { files, save: 'files' });
    // In the order of their names, each with the program's own lines.
    const expected = [
      ['cut.ncw', 'NCWPARSER.Decode: File ends inside a block', ''],
      [path.basename(fixtures.wavs[1]), '', ''],
      [path.basename(good), '', ''],
      ['float.wav', 'ERROR: float.wav is not a correct WAV file', 'WAVPARSER: Non supported WAV format'],
      ['signature.ncw', 'Wrong file signature', ''],
      ['width.ncw', 'NCWPARSER.Decode: Block bit width exceeds BitsPerSample', ''],
    ];
    assert.deepEqual(run.results.map((r, i) => [expected[i][0], r.problem, r.detail]), expected);
    assert.deepEqual(run.results.map((r) => r.converted), expected.map(([, problem]) => problem === ''));
    assert.deepEqual(run.skipped, ['notes.txt']);
    const rows = await page.$$eval('#list li', (items) => items.map((li) => [li.querySelector('.state').textContent, li.querySelector('.lines').textContent, li.querySelector('progress').value]));
    assert.deepEqual(rows.map((row) => row[0]), ['not converted', `→ ${path.basename(fixtures.wavs[1], '.wav')}.ncw`, `→ ${path.basename(good, '.ncw')}.wav`, 'not converted', 'not converted', 'not converted']);
    assert.deepEqual(rows.map((row) => row[1]), expected.map(([, problem, detail]) => [problem, detail].filter(Boolean).join('\n')));
    assert.ok(rows.every((row) => row[2] === 1));
    assert.match(await page.textContent('#summary'), /^2 converted, 4 not converted, 1 skipped \(neither WAV nor NCW\): notes\.txt\./);
    assert.equal(downloads.length, 2);
    for (const download of downloads) {
      const target = path.join(tempDir('download'), download.suggestedFilename());
      await download.saveAs(target);
      const name = path.basename(target);
      assertSameBytes(target, name.endsWith('.ncw') ? fixtures.ncws[1] : path.join(work, 'native-whs', name));
    }
    assertNoRequests(isolated, count, seen);
    await page.close();
  });

  test('a file of a gigabyte streams with the module\'s memory bounded, its progress shown as it goes', async () => {
    const dir = tempDir('large');
    const wav = path.join(dir, 'long.wav');
    const block = wavBytes({ bits: 16, channels: 2, frames: 1 << 20, seed: 7 }).subarray(44);
    const repeats = 256;  // 1 GiB of samples
    const header = wavBytes({ bits: 16, channels: 2, frames: 0 });
    header.writeUInt32LE(36 + block.length * repeats, 4);
    header.writeUInt32LE(block.length * repeats, 40);
    const stream = createWriteStream(wav);
    stream.write(header);
    for (let i = 0; i < repeats; ++i) if (!stream.write(block)) await new Promise((resolve) => stream.once('drain', resolve));
    await new Promise((resolve) => stream.end(resolve));
    runNative(['long.wav'], dir);
    const { page } = await watchedPage(isolated);
    // The file's bar and the run's move while the file converts.
    await page.evaluate(() => {
      self.seenProgress = new Set();
      setInterval(() => {
        const file = document.querySelector('#list progress');
        if (file) self.seenProgress.add(`${file.value},${document.getElementById('total').value}`);
      }, 50);
    });
    const saved = page.waitForEvent('download', { timeout: 600_000 });
    const run = await convertOnPage(page, { files: [wav], save: 'files' });
    assert.ok(run.results[0].converted);
    const between = (await page.evaluate(() => [...self.seenProgress])).filter((pair) => pair.split(',').every((v) => v > 0 && v < 1));
    assert.ok(between.length >= 2, `progress seen: ${between}`);
    const target = path.join(dir, 'page.ncw');
    await (await saved).saveAs(target);
    execFileSync('cmp', [target, path.join(dir, 'long.ncw')]);
    // The module started with 64 MiB; a file held whole would need 1 GiB more.
    assert.ok(run.heapBytes <= 128 * 2 ** 20, `the module grew to ${run.heapBytes} bytes`);
    console.log(`1 GiB WAV to NCW: ${(run.results[0].ms / 1000).toFixed(2)} s in the page, heap ${run.heapBytes / 2 ** 20} MiB`);
    await page.close();
    rmSync(dir, { recursive: true });
  });
});

describe('without cross-origin isolation', () => {
  let plain;
  before(async () => { plain = await servePage({ isolated: false }); });
  after(() => plain.close());

  test('the page falls back to the single-threaded build and converts as the program does', async () => {
    const fixtures = { wavs: [3, 4, 7].map((i) => path.join(work, 'wav', `f${i}_${formats[i].bits}bit_${formats[i].channels}ch.wav`)) };
    fixtures.ncws = fixtures.wavs.map((wav) => path.join(work, 'native-ncw', path.basename(wav, '.wav') + '.ncw'));
    const { page, seen, count } = await watchedPage(plain, { noFolderPicker: true });
    assert.equal(await page.evaluate(() => [self.crossOriginIsolated, self.zorvik.build].join()), 'false,single');
    const saved = savedZip(page);
    // A damaged file, whose error the build without threads catches in its own way.
    const damaged = writeFile(path.join(work, 'single', 'zz-damaged.ncw'), Buffer.from('not an NCW file'));
    const run = await convertOnPage(page, { files: [...fixtures.wavs, ...fixtures.ncws, damaged], header: 'wha', save: 'zip' });
    const out = await saved;
    assert.deepEqual(run.results.map((r) => r.converted), [...fixtures.wavs, ...fixtures.ncws].map(() => true).concat(false));
    assert.equal(run.results.at(-1).problem, 'Wrong file signature');
    for (const [i, wav] of fixtures.wavs.entries()) {
      const name = path.basename(wav, '.wav');
      assertSameBytes(path.join(out, `${name}.ncw`), fixtures.ncws[i]);
      assertSameBytes(path.join(out, `${name}.wav`), path.join(work, 'native-wha', `${name}.wav`));
    }
    assertNoRequests(plain, count, seen);
    await page.close();
  });
});

test('zorvik-web serves the page with the headers that isolate it', async () => {
  const server = spawn(path.join(root, 'web', 'zorvik-web'), ['--port', '0', pageDir], { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    const url = await new Promise((resolve, reject) => {
      server.stdout.on('data', (data) => { const m = /http:\/\/\S+/.exec(String(data)); if (m) resolve(m[0]); });
      server.on('exit', () => reject(new Error('zorvik-web ended')));
    });
    // The address it listens on: Node.js 18 tries only the first address
    // of localhost (::1 on Debian), where browsers try each.
    const served = url.replace('://localhost:', '://127.0.0.1:');
    const response = await fetch(served);
    assert.equal(response.headers.get('cross-origin-opener-policy'), 'same-origin');
    assert.equal(response.headers.get('cross-origin-embedder-policy'), 'require-corp');
    assert.equal((await fetch(`${served}zorvik-threads.wasm`)).headers.get('content-type'), 'application/wasm');
    const page = await openPage(browser, url);
    assert.equal(await page.evaluate(() => self.zorvik.build), 'threads');
    await page.close();
  } finally {
    server.kill();
  }
});
