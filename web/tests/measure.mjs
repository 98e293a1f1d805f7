// Measures the page against the native program, in interleaved rounds
// (not a test; doc/web.md has the figures):
//   node measure.mjs [ROUNDS] FILE...
// For each WAV file, and the NCW file the program makes of it: the native
// program converting it in /dev/shm; the page converting it from memory on
// one thread and on all (conversion alone); and the whole page, from
// picking the file to the output saved in a folder (the page's storage
// stands in for the folder picker, which needs a user). The program's
// start in a terminal is measured too (zorvik -h) and taken off its time.
import { execFileSync } from 'node:child_process';
import { copyFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { convertOnPage, launchBrowser, openPage, runNative, servePage, tempDir } from './support.mjs';

const args = process.argv.slice(2);
const rounds = /^\d+$/.test(args[0]) ? Number(args.shift()) : 5;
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
await browser.close();
server.close();
execFileSync('rm', ['-rf', shm]);
