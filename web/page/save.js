// Saving a run's outputs from the page's storage: into a folder the user
// chose (showDirectoryPicker, Chromium), as one zip, or one download per
// file. Every way streams the files; none reads one into memory.
import { extensionOf, nameCandidates } from './picks.js';
import { crc32, zipBlob } from './zip.js';

const kPiece = 8 << 20;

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

async function exists(dir, name) {
  try {
    await dir.getFileHandle(name);
    return true;
  } catch (error) {
    if (error.name === 'NotFoundError') return false;
    throw error;
  }
}

// As the program names an output: never over an existing file, but under
// the first free name of NAME_1.EXT, NAME_2.EXT and so on.
async function freeName(dir, name) {
  for (const candidate of nameCandidates(name)) {
    if (!(await exists(dir, candidate))) return candidate;
  }
}

async function writeIntoFolder(folder, path, file) {
  const names = path.split('/');
  let dir = folder;
  for (const name of names.slice(0, -1)) dir = await dir.getDirectoryHandle(name, { create: true });
  const handle = await dir.getFileHandle(await freeName(dir, names[names.length - 1]), { create: true });
  const writable = await handle.createWritable();
  // In pieces of kPiece: a file's stream comes in pieces of 64 KiB, and each
  // write into the folder costs about as much as several megabytes of data.
  for (let at = 0; at < file.size; at += kPiece) {
    await writable.write(await file.slice(at, at + kPiece).arrayBuffer());
  }
  await writable.close();
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = name;
  document.body.append(link);
  link.click();
  link.remove();
  // The URL stays valid for the page's life: a download started late still finds it.
  return url;
}

// outputs: [{ path, file }]. Returns a line that says where they went.
export async function saveOutputs(mode, outputs, folder) {
  if (outputs.length === 0) return 'Nothing to save.';
  if (mode === 'folder') {
    for (const { path, file } of outputs) await writeIntoFolder(folder, path, file);
    return `Saved ${outputs.length} file(s) into the folder "${folder.name}".`;
  }
  if (mode === 'zip') {
    const entries = [];
    for (const { path, file } of outputs) entries.push({ name: path, data: file, crc: await crc32(file) });
    download(zipBlob(entries), 'zorvik.zip');
    return `Saved ${outputs.length} file(s) as zorvik.zip.`;
  }
  for (const { path, file } of outputs) download(file, path.replaceAll('/', '_'));
  return `Saved ${outputs.length} file(s) as separate downloads.`;
}
