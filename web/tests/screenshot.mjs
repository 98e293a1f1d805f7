// The page after a small run, as doc/web.md shows it:
//   node screenshot.mjs OUTPUT.png
import path from 'node:path';
import { convertOnPage, launchBrowser, openPage, runNative, servePage, tempDir, wavBytes, writeFile } from './support.mjs';

const dir = tempDir('screenshot');
const files = [
  writeFile(path.join(dir, 'Piano C4.wav'), wavBytes({ bits: 24, channels: 2, frames: 400_000, seed: 3, rate: 48000 })),
  writeFile(path.join(dir, 'Kick 01.wav'), wavBytes({ bits: 16, channels: 1, frames: 30_000, seed: 4 })),
  writeFile(path.join(dir, 'Strings Long.wav'), wavBytes({ bits: 16, channels: 2, frames: 900_000, seed: 5 })),
  writeFile(path.join(dir, 'broken.ncw'), Buffer.from('not an NCW file at all')),
];
const float = wavBytes({ bits: 32, channels: 1, frames: 100 });
float.writeUInt16LE(3, 20);
files.push(writeFile(path.join(dir, 'float.wav'), float));
// A WAV file with a LIST chunk, which no NCW file carries, and a file of another kind.
const info = Buffer.from('LIST\x0c\x00\x00\x00INFOISFT\x00\x00\x00\x00', 'latin1');
const listed = wavBytes({ bits: 16, channels: 2, frames: 50_000, seed: 6 });
listed.writeUInt32LE(listed.length - 8 + info.length, 4);
files.push(writeFile(path.join(dir, 'Pad (tagged).wav'), Buffer.concat([listed, info])));
files.push(writeFile(path.join(dir, 'notes.txt'), Buffer.from('not a sample')));
runNative(['Kick 01.wav', 'Snare.ncw'], dir);
files.push(path.join(dir, 'Snare.ncw'));
const server = await servePage({ isolated: true });
const browser = await launchBrowser();
const page = await openPage(browser, server.url, { noFolderPicker: true });
await page.setViewportSize({ width: 1000, height: 640 });
await convertOnPage(page, { files, save: 'zip' });
await page.screenshot({ path: process.argv[2], fullPage: true });
await browser.close();
server.close();
