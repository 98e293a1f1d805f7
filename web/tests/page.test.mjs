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
  browserMemory, convertOnPage, filesBelow, launchBrowser, openPage, pageDir, root, runNative, servePage, tempDir, wavBytes, writeFile,
} from './support.mjs';

const formats = [
  { bits: 8, channels: 1, frames: 0 },
  { bits: 8, channels: 2, frames: 513 },
  { bits: 16, channels: 1, frames: 512 },
  { bits: 16, channels: 2, frames: 4_000_000 },  // past 8 MiB both ways: converted on the pool's threads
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
    assert.deepEqual(run.skipped, [{ path: 'other.txt', reason: 'neither WAV nor NCW' }]);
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
    const blockAt = ncw.readUInt32LE(24) + ncw.readUInt32LE(ncw.readUInt32LE(20) + 4 * 5000);
    widthBroken.writeInt16LE(77, blockAt + 8);
    const float = wavBytes({ bits: 32, channels: 1, frames: 10 });
    float.writeUInt16LE(3, 20);
    // A WAV file with a LIST chunk after its samples, which no NCW file carries.
    const info = Buffer.from('LIST\x0c\x00\x00\x00INFOISFT\x00\x00\x00\x00', 'latin1');
    const listed = wavBytes({ bits: 16, channels: 1, frames: 600, seed: 9 });
    listed.writeUInt32LE(listed.length - 8 + info.length, 4);
    const files = [
      fixtures.wavs[1], good, damaged('listed.wav', Buffer.concat([listed, info])),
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
      ['listed.wav', '', ''],
      ['signature.ncw', 'Wrong file signature', ''],
      ['width.ncw', 'NCWPARSER.Decode: Block bit width exceeds BitsPerSample', ''],
    ];
    assert.deepEqual(run.results.map((r, i) => [expected[i][0], r.problem, r.detail]), expected);
    assert.deepEqual(run.results.map((r) => r.converted), expected.map(([, problem]) => problem === ''));
    assert.deepEqual(run.skipped, [{ path: 'notes.txt', reason: 'neither WAV nor NCW' }]);
    const warning = "WARNING: 'listed.wav': chunks not carried into the NCW: 'LIST'";
    assert.deepEqual(run.results.map((r) => r.warning), expected.map(([name]) => (name === 'listed.wav' ? warning : '')));
    const rows = await page.$$eval('#list li', (items) => items.map((li) => [li.className, li.querySelector('.state').textContent, li.querySelector('.lines').textContent, li.querySelector('progress').value]));
    const failedRow = 'failed: not converted';
    const downloaded = (name) => `→ ${name}: download started: ${name}`;
    assert.deepEqual(rows.map((row) => row[1]), [
      failedRow, downloaded(`${path.basename(fixtures.wavs[1], '.wav')}.ncw`), downloaded(`${path.basename(good, '.ncw')}.wav`),
      failedRow, downloaded('listed.ncw'), failedRow, failedRow]);
    assert.deepEqual(rows.map((row) => row[0].includes('failed')), expected.map(([, problem]) => problem !== ''));
    assert.deepEqual(rows.map((row) => row[2]), expected.map(([name, problem, detail]) => (name === 'listed.wav' ? warning : [problem, detail].filter(Boolean).join('\n'))));
    assert.ok(rows.every((row) => row[3] === 1));
    // The counts, then what needs a look, above the long list.
    assert.match(await page.textContent('#summary'), /^3 converted, 4 not converted, 1 left out, 1 with chunks not carried\.\n.* Started 3 of 3 download\(s\)/);
    assert.deepEqual(await page.$$eval('#attention li', (items) => items.map((li) => li.textContent)), [
      'cut.ncw not converted: NCWPARSER.Decode: File ends inside a block',
      'float.wav not converted: ERROR: float.wav is not a correct WAV file WAVPARSER: Non supported WAV format',
      'signature.ncw not converted: Wrong file signature',
      'width.ncw not converted: NCWPARSER.Decode: Block bit width exceeds BitsPerSample',
      'notes.txt left out: neither WAV nor NCW',
      "listed.wav converted, but chunks not carried into the NCW: 'LIST'",
    ]);
    assert.equal(downloads.length, 3);
    for (const download of downloads) {
      const target = path.join(tempDir('download'), download.suggestedFilename());
      await download.saveAs(target);
      const name = path.basename(target);
      if (name === 'listed.ncw') continue;
      assertSameBytes(target, name.endsWith('.ncw') ? fixtures.ncws[1] : path.join(work, 'native-whs', name));
    }
    assertNoRequests(isolated, count, seen);
    await page.close();
  });

  test('one download per file: every output of a run arrives, 50 and 500 of them', async () => {
    for (const count of [50, 500]) {
      const dir = tempDir(`downloads-${count}`);
      const names = Array.from({ length: count }, (_, i) => `s${String(i).padStart(3, '0')}`);
      const files = names.map((name, i) => writeFile(path.join(dir, `${name}.wav`), wavBytes({ bits: 16, channels: 1, frames: 100 + i, seed: i })));
      const { page } = await watchedPage(isolated);
      const arrived = [];
      page.on('download', (download) => arrived.push(download.suggestedFilename()));
      const run = await convertOnPage(page, { files, save: 'files' });
      assert.deepEqual(run.savedAs, names.map((name) => `download started: ${name}.ncw`));
      // The browser tells of a download a moment after the page started it.
      await page.waitForTimeout(2000);
      assert.deepEqual(arrived.sort(), names.map((name) => `${name}.ncw`));
      assert.match(await page.textContent('#summary'), new RegExp(`Started ${count} of ${count} download`));
      await page.close();
      rmSync(dir, { recursive: true });
    }
  });

  test('Cancel stops the run at the next file and keeps what was converted', async () => {
    const dir = tempDir('cancel');
    // A small file, then one of 256 MiB, which converts for a good while
    // after the first is done, then many small ones.
    const small = (name, i) => writeFile(path.join(dir, name), wavBytes({ bits: 16, channels: 2, frames: 20_000, seed: i }));
    const big = path.join(dir, 'b-big.wav');
    await largeWav(big, 1 / 4);
    const files = [small('a-first.wav', 0), big, ...Array.from({ length: 200 }, (_, i) => small(`c${String(i).padStart(3, '0')}.wav`, i + 1))];
    const { page } = await watchedPage(isolated);
    const saved = savedZip(page);
    await page.setInputFiles('#files', files);
    await page.selectOption('#save', 'zip');
    await page.click('#convert');
    await page.waitForFunction(() => document.querySelectorAll('#list li.ok').length > 0);
    await page.click('#cancel');
    await page.waitForFunction(() => self.zorvik.runs.length === 1, null, { timeout: 600_000 });
    const run = await page.evaluate(() => self.zorvik.runs[0]);
    assert.ok(run.cancelledAt >= 1 && run.cancelledAt < files.length, `cancelled at ${run.cancelledAt}`);
    assert.ok(run.results.slice(0, run.cancelledAt).every((r) => r.converted));
    assert.ok(run.results.slice(run.cancelledAt).every((r) => r === null));
    assert.deepEqual(filesBelow(await saved), files.slice(0, run.cancelledAt).map((file) => path.basename(file, '.wav') + '.ncw'));
    assert.match(await page.textContent('#summary'), new RegExp(`^${run.cancelledAt} converted, 0 not converted, ${files.length - run.cancelledAt} not started \\(cancelled\\)\\.`));
    assert.equal(await page.isHidden('#cancel'), true);
    // A new pick clears the run's record.
    await page.setInputFiles('#files', files.slice(0, 1));
    assert.equal(await page.$$eval('#list li', (items) => items.length), 0);
    assert.equal(await page.textContent('#summary'), '');
    await page.close();
    rmSync(dir, { recursive: true });
  });
});

// A WAV file of `gib` GiB of 16-bit stereo samples, made in pieces.
async function largeWav(file, gib) {
  const block = wavBytes({ bits: 16, channels: 2, frames: 1 << 20, seed: 7 }).subarray(44);
  const repeats = 256 * gib;
  const header = wavBytes({ bits: 16, channels: 2, frames: 0 });
  header.writeUInt32LE(36 + block.length * repeats, 4);
  header.writeUInt32LE(block.length * repeats, 40);
  const stream = createWriteStream(file);
  stream.write(header);
  for (let i = 0; i < repeats; ++i) if (!stream.write(block)) await new Promise((resolve) => stream.once('drain', resolve));
  await new Promise((resolve) => stream.end(resolve));
}

describe('a file of 2 GiB', () => {
  let dir;
  let plain;
  before(async () => {
    dir = tempDir('large');
    await largeWav(path.join(dir, 'long.wav'), 2);
    runNative(['long.wav'], dir);
    runNative(['long.ncw', 'native.wav'], dir);
    plain = await servePage({ isolated: false });
  });
  after(() => {
    plain.close();
    rmSync(dir, { recursive: true });
  });

  // Each build, each way: the browser's memory (all its processes) stays
  // within the idle page's plus 256 MiB, the module's within 128 MiB, the
  // bars move while the file converts, and the output is the program's.
  for (const build of ['threads', 'single']) {
    for (const [from, to] of [['long.wav', 'long.ncw'], ['long.ncw', 'long.wav']]) {
      test(`${from} to ${path.extname(to)} with ${build === 'threads' ? 'threads' : 'one thread'}: memory bounded, progress shown, the program's bytes`, { timeout: 900_000 }, async () => {
        const { page } = await watchedPage(build === 'threads' ? isolated : plain);
        assert.equal(await page.evaluate(() => self.zorvik.build), build);
        await page.evaluate(() => {
          self.seenProgress = new Set();
          setInterval(() => {
            const file = document.querySelector('#list progress');
            if (file) self.seenProgress.add(`${file.value},${document.getElementById('total').value}`);
          }, 50);
        });
        // The idle page's memory: the median of a second's samples, as
        // chromium's processes come and go (a spare renderer among them).
        const samples = [];
        for (let i = 0; i < 9; ++i) {
          samples.push(browserMemory());
          await page.waitForTimeout(200);
        }
        const idle = samples.sort((a, b) => a - b)[4];
        let peak = idle;
        const sampler = setInterval(() => { peak = Math.max(peak, browserMemory()); }, 250);
        const saved = page.waitForEvent('download', { timeout: 900_000 });
        const run = await convertOnPage(page, { files: [path.join(dir, from)], save: 'files' });
        clearInterval(sampler);
        assert.ok(run.results[0].converted, run.results[0].problem);
        const mib = (bytes) => (bytes / 2 ** 20).toFixed(0);
        console.log(`${from} (2 GiB of samples) with ${build}: ${(run.results[0].ms / 1000).toFixed(1)} s, the browser's memory ${mib(idle)} MiB idle, at most ${mib(peak)} MiB; the module's ${mib(run.heapBytes)} MiB`);
        assert.ok(peak - idle <= 256 * 2 ** 20, `the browser grew from ${mib(idle)} to ${mib(peak)} MiB`);
        assert.ok(run.heapBytes <= 128 * 2 ** 20, `the module grew to ${run.heapBytes} bytes`);
        const between = (await page.evaluate(() => [...self.seenProgress])).filter((pair) => pair.split(',').every((v) => v > 0 && v < 1));
        assert.ok(between.length >= 2, `progress seen: ${between}`);
        const target = path.join(dir, `page${path.extname(to)}`);
        await (await saved).saveAs(target);
        await page.close();
        execFileSync('cmp', [target, path.join(dir, to === 'long.wav' ? 'native.wav' : 'long.ncw')]);
        rmSync(target);
      });
    }
  }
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
    // Plain words, and the reason in the tooltip.
    assert.equal(await page.textContent('footer'), 'Zorvik runs here in slower mode: one thread.');
    assert.match(await page.getAttribute('#engine', 'title'), /Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy/);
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
