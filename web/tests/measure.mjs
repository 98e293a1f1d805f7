// Measures the page against the native program, in interleaved rounds
// (not a test; doc/web.md has the figures):
//   node measure.mjs [ROUNDS] [--library] FILE...
// For each WAV file, and the NCW file the program makes of it: the native
// program converting it in /dev/shm; the page converting it from memory on
// one thread and on all (conversion alone); and the whole page, from
// picking the file to the output saved in a folder (the page's storage
// stands in for the folder picker, which needs a user). The program's
// start in a terminal is measured too (zorvik -h) and taken off its time.
// With --library, a folder of 2,000 samples too (16-bit stereo, 280 kB
// each, 560 MB in 20 subfolders): from the pick to the zip saved by the
// browser, and to the outputs in a folder, against the program's -w2n -rec.
import { execFileSync } from 'node:child_process';
import { copyFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { convertOnPage, launchBrowser, openPage, runNative, servePage, tempDir, wavBytes, writeFile } from './support.mjs';

const args = process.argv.slice(2);
const rounds = /^\d+$/.test(args[0]) ? Number(args.shift()) : 5;
const library = args[0] === '--library' && Boolean(args.shift());
const shm = (process.env.ZORVIK_WEB_TMP = '/dev/shm', tempDir('measure'));
delete process.env.ZORVIK_WEB_TMP;  // the browser's profile on the disk, as a user's
const cases = [];
for (const wav of args) {
  const name = path.basename(wav, '.wav');
  copyFileSync(wav, path.join(shm, `${name}.wav`));
  runNative(['-rw', `${name}.wav`], shm);
  cases.push({ name, file: path.join(shm, `${name}.wav`), direction: 1, native: [`-rw`, `${name}.wav`] });
  cases.push({ name, file: path.join(shm, `${name}.ncw`), direction: 2, native: ['-rw', `${name}.ncw`, `back.wav`] });
}

if (library) {
  for (let i = 0; i < 2000; ++i) {
    writeFile(path.join(shm, 'lib', `d${i % 20}`, `s${i}.wav`), wavBytes({ bits: 16, channels: 2, frames: 70_000, seed: i }));
  }
}

// The library from the pick to saved, as `save` says: the outputs in the
// folder, or the zip handed to the browser and then written by it into
// its downloads.
async function libraryRun(page, save) {
  const t0 = performance.now();
  const download = save === 'zip' ? page.waitForEvent('download', { timeout: 600_000 }) : null;
  await convertOnPage(page, { folder: path.join(shm, 'lib'), direction: 'w2n', save });
  const handed = performance.now() - t0;
  if (download) {
    note('library|zip handed', handed);
    await (await download).path();
  }
  return performance.now() - t0;
}

const server = await servePage({ isolated: true });
const browser = await launchBrowser();
const page = await openPage(browser, server.url, { pickedFolder: true });
await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<input type="file" id="measured" hidden>'));
const times = new Map();
const note = (key, ms) => times.set(key, [...(times.get(key) || []), ms]);
for (let round = 0; round < rounds; ++round) {
  for (const c of cases) {
    const key = `${c.name} ${c.direction === 1 ? 'WAV → NCW' : 'NCW → WAV'}`;
    const t0 = process.hrtime.bigint();
    runNative(c.native, shm);
    const t1 = process.hrtime.bigint();
    // Starting the program in a terminal, which the page does not need.
    runNative(['-h'], shm);
    note(`${key}|native`, Number(t1 - t0) / 1e6);
    note(`${key}|start`, Number(process.hrtime.bigint() - t1) / 1e6);
    await page.setInputFiles('#measured', [c.file]);
    for (const threads of [1, 0]) {
      // The first conversion of a fresh module starts its threads and
      // grows its memory: it is left out, the next three are kept.
      const ms = await page.evaluate(async ([direction, threads]) =>
        self.zorvik.measure(document.getElementById('measured').files[0], direction, threads, 4), [c.direction, threads]);
      for (const each of ms.slice(1)) note(`${key}|page, ${threads ? 'one thread' : 'all threads'}`, each);
    }
    const run = await convertOnPage(page, { files: [c.file], save: 'folder' });
    note(`${key}|whole page`, run.totalMs);
  }
  if (library) {
    const t0 = process.hrtime.bigint();
    runNative(['-w2n', '-rec', 'lib', `native-${round}`], shm);
    note('library|native', Number(process.hrtime.bigint() - t0) / 1e6);
    for (const save of ['zip', 'folder']) note(`library|${save}`, await libraryRun(page, save));
    // The picked folder (the page's storage) is emptied for the next round.
    await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry('picked', { recursive: true }));
  }
}
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
console.log(`medians of ${rounds} interleaved rounds, ${new Date().toISOString()}`);
console.log('| case | native s | native less its start s | page, one thread s | page, all threads s | whole page s | page all threads ÷ native less start |');
console.log('|---|---:|---:|---:|---:|---:|---:|');
for (const c of cases) {
  const key = `${c.name} ${c.direction === 1 ? 'WAV → NCW' : 'NCW → WAV'}`;
  const m = (what) => median(times.get(`${key}|${what}`)) / 1000;
  const mb = (statSync(c.file).size / 1e6).toFixed(0);
  const alone = m('native') - m('start');
  console.log(`| ${key} (${mb} MB in) | ${m('native').toFixed(3)} | ${alone.toFixed(3)} | ${m('page, one thread').toFixed(3)} | ${m('page, all threads').toFixed(3)} | ${m('whole page').toFixed(2)} | ${(m('page, all threads') / alone).toFixed(2)} |`);
}
if (library) {
  const m = (what) => (median(times.get(`library|${what}`)) / 1000).toFixed(2);
  console.log('\n| 2,000 samples, 560 MB, WAV → NCW | s |\n|---|---:|');
  console.log(`| native -w2n -rec, in a terminal | ${m('native')} |`);
  console.log(`| page, pick to zorvik.zip handed to the browser | ${m('zip handed')} |`);
  console.log(`| page, pick to zorvik.zip written into the downloads | ${m('zip')} |`);
  console.log(`| page, pick to the outputs in the folder | ${m('folder')} |`);
}
await browser.close();
server.close();
execFileSync('rm', ['-rf', shm]);
