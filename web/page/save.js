// Saving a run's outputs: the ways the browser offers (into a folder the
// user chose, showDirectoryPicker, Chromium; as one zip; one download per
// file), and the zip and the downloads from the page's storage. Neither
// reads a file into memory. Each output's fate is told as it is known
// (`onSaved`), and a cancel (`cancelled()`) stops before the next output.
import { zipBlob } from './zip.js';

// Chromium starts about ten scripted downloads at once and then about ten
// a second, and silently drops the rest (25 clicks in one loop gave 10, 100
// clicks 50 ms apart gave 50, 500 clicks 100 ms apart all 500): one
// download every kDownloadGap ms stays below that.
export const kDownloadGap = 125;

export function saveModes() {
  const modes = ['zip', 'files'];
  if (typeof self.showDirectoryPicker === 'function') modes.unshift('folder');
  return modes;
}

// Asked before the run, while the click that started it still counts as
// the user's gesture.
export function pickFolder() {
  return self.showDirectoryPicker({ id: 'zorvik-output', mode: 'readwrite' });
}

// How long `count` downloads take to start, in seconds.
export function downloadSeconds(count) {
  return Math.ceil((count * kDownloadGap) / 1000);
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  // The URL stays valid for the page's life: a download the browser starts
  // late still finds it.
}

// One download per output, at the pace the browser takes them.
async function saveAsDownloads(outputs, { onSaved, cancelled }) {
  let started = 0;
  for (const output of outputs) {
    if (cancelled()) break;
    if (started > 0) await new Promise((resolve) => setTimeout(resolve, kDownloadGap));
    const name = output.path.replaceAll('/', '_');
    download(output.data, name);
    onSaved(output, true, `download started: ${name}`);
    ++started;
  }
  return started;
}

// outputs: [{ path, data: Blob, crc }], saved as one zip or one download
// each (the converting worker writes them into a folder itself). Returns a
// line that says where they went, from what was done.
export async function saveOutputs(mode, outputs, callbacks) {
  if (mode === 'zip') {
    download(zipBlob(outputs.map(({ path, data, crc }) => ({ name: path, data, crc }))), 'zorvik.zip');
    for (const output of outputs) callbacks.onSaved(output, true, 'in zorvik.zip');
    return `Saved ${outputs.length} file(s) as zorvik.zip.`;
  }
  const started = await saveAsDownloads(outputs, callbacks);
  return `Started ${started} of ${outputs.length} download(s), one per file, into the browser's downloads.`;
}
