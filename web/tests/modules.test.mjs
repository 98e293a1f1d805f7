// The page's own modules without a browser: the zip writer against unzip,
// and the plan of a run (directions, output names, what is left out).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { pageModule, tempDir } from './support.mjs';

await pageModule('names.js');  // a plain script: it sets globalThis.zorvikNames
const { planJobs } = await pageModule('picks.js');
await pageModule('crc.js');  // a plain script: it sets globalThis.zorvikCrc
const { zipBlob } = await pageModule('zip.js');

const entries = [
  { name: 'empty.wav', bytes: new Uint8Array(0) },
  { name: 'kits/drums/Kick ü.ncw', bytes: Uint8Array.from({ length: 70_000 }, (_, i) => (i * 7919) & 0xff) },
  { name: 'kits/one.wav', bytes: Uint8Array.of(1) },
];

for (const zip64 of [false, true]) {
  test(`a zip of stored entries${zip64 ? ' with Zip64 records' : ''} is whole to unzip, names and bytes`, async () => {
    const parts = [];
    for (const { name, bytes } of entries) {
      const data = new Blob([bytes]);
      parts.push({ name, data, crc: zorvikCrc.update(0, bytes) });
    }
    const dir = tempDir('zip');
    writeFileSync(path.join(dir, 'a.zip'), Buffer.from(await zipBlob(parts, { zip64 }).arrayBuffer()));
    execFileSync('unzip', ['-tq', 'a.zip'], { cwd: dir });
    execFileSync('unzip', ['-q', 'a.zip', '-d', 'out'], { cwd: dir });
    for (const { name, bytes } of entries) assert.ok(readFileSync(path.join(dir, 'out', name)).equals(bytes), name);
  });
}

test('the CRC is that of zip and PNG, and two pieces\' CRCs combine into the CRC of both', () => {
  const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7919) >> 3);
  const whole = zorvikCrc.update(0, bytes);
  assert.equal(zorvikCrc.update(0, new TextEncoder().encode('123456789')), 0xcbf43926);
  assert.equal(zorvikCrc.update(zorvikCrc.update(0, bytes.subarray(0, 33)), bytes.subarray(33)), whole);
  for (const cut of [0, 1, 4096, 99_999, 100_000]) {
    const a = zorvikCrc.update(0, bytes.subarray(0, cut));
    assert.equal(zorvikCrc.combine(a, zorvikCrc.update(0, bytes.subarray(cut)), bytes.length - cut), whole, `cut at ${cut}`);
  }
});

const pick = (path, inFolder = false) => ({ file: { name: path }, path, inFolder });

test('a run converts single files by their extension and a folder\'s files of the chosen kind', () => {
  const neither = 'neither WAV nor NCW';
  const cases = [
    // picks, folder direction (1: WAV to NCW, 2: NCW to WAV), [source, direction, output], skipped
    // In the order of the program's directory search, letter case aside.
    [[pick('B.WAV'), pick('a.ncw'), pick('notes.txt')], 1, [['a.ncw', 2, 'a.wav'], ['B.WAV', 1, 'B.ncw']], [['notes.txt', neither]]],
    // A folder's files of the other kind and of no kind are left out, with the reason.
    [[pick('lib/x.wav', true), pick('lib/sub/Y.NCW', true), pick('lib/z.txt', true)], 2, [['lib/sub/Y.NCW', 2, 'lib/sub/Y.wav']],
      [['lib/x.wav', 'a WAV file, and folders are converted NCW → WAV'], ['lib/z.txt', neither]]],
    [[pick('lib/x.wav', true), pick('lib/sub/Y.NCW', true)], 1, [['lib/x.wav', 1, 'lib/x.ncw']], [['lib/sub/Y.NCW', 'an NCW file, and folders are converted WAV → NCW']]],
    // Two sources of one output name: the second gets NAME_1, as the program names it.
    [[pick('k.wav'), pick('k.WAV'), pick('k_1.wav')], 1, [['k.WAV', 1, 'k.ncw'], ['k.wav', 1, 'k_1.ncw'], ['k_1.wav', 1, 'k_1_1.ncw']], []],
    [[pick('noext')], 1, [], [['noext', neither]]],
  ];
  for (const [picks, direction, expected, skipped] of cases) {
    const plan = planJobs(picks, direction);
    assert.deepEqual(plan.jobs.map((job) => [job.name, job.direction, job.target]), expected);
    assert.deepEqual(plan.skipped.map(({ path, reason }) => [path, reason]), skipped);
  }
});
