// What the user picked, turned into conversions: single files by their
// extension (WAV to NCW, NCW to WAV, as the program's file mode), folders
// through their whole tree in the direction chosen for folders (as -w2n or
// -n2w with -rec). Output names follow the program's: the source's name with
// the new extension in lower case, in the same place of the tree.

export const kWavToNcw = 1;
export const kNcwToWav = 2;

// From names.js, loaded before this module.
export const { extensionOf } = globalThis.zorvikNames;

export function changeExtension(name, ext) {
  const slash = name.lastIndexOf('/');
  const dot = name.lastIndexOf('.');
  return (dot > slash ? name.slice(0, dot) : name) + ext;
}

// A picked file: { file, path, inFolder }. A dropped item without an entry
// (not dragged from the file system) counts as a single file. The items
// are taken at once: they are gone once the drop's handler has returned.
export async function picksFromDrop(dataTransfer) {
  const dropped = [...dataTransfer.items].filter((item) => item.kind === 'file')
    .map((item) => (item.webkitGetAsEntry && item.webkitGetAsEntry()) || item.getAsFile());
  const picks = [];
  for (const thing of dropped) {
    if (thing instanceof File) picks.push({ file: thing, path: thing.name, inFolder: false });
    else await walkEntry(thing, '', thing.isDirectory, picks);
  }
  return picks;
}

async function walkEntry(entry, prefix, inFolder, picks) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    picks.push({ file, path: prefix + entry.name, inFolder });
    return;
  }
  const reader = entry.createReader();
  // readEntries gives its entries in batches until an empty one.
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) await walkEntry(child, prefix + entry.name + '/', true, picks);
  }
}

export function picksFromInput(fileList) {
  return [...fileList].map((file) => ({
    file,
    path: file.webkitRelativePath || file.name,
    inFolder: Boolean(file.webkitRelativePath),
  }));
}

// The order of the program's directory search: names compared without
// regard to the case of ASCII letters, ties broken by their code units.
function byName(a, b) {
  const x = a.path.replace(/[A-Z]/g, (c) => c.toLowerCase());
  const y = b.path.replace(/[A-Z]/g, (c) => c.toLowerCase());
  if (x !== y) return x < y ? -1 : 1;
  return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
}

// Why a picked file is not converted: `direction` is what its extension
// asks for (0: neither WAV nor NCW).
function leftOutReason(direction, folderDirection) {
  if (!direction) return 'neither WAV nor NCW';
  return folderDirection === kWavToNcw
    ? 'an NCW file, and folders are converted WAV → NCW'
    : 'a WAV file, and folders are converted NCW → WAV';
}

// The jobs of a run, in the order of the picked paths, and what was left
// out ({ path, reason }). Two sources that would give the same output name
// get NAME_1.EXT and so on, as the program names outputs that exist
// already.
export function planJobs(picks, folderDirection) {
  const jobs = [];
  const skipped = [];
  const taken = new Set();
  const sorted = [...picks].sort(byName);
  for (const pick of sorted) {
    const ext = extensionOf(pick.path);
    const direction = ext === '.wav' ? kWavToNcw : ext === '.ncw' ? kNcwToWav : 0;
    if (!direction || (pick.inFolder && direction !== folderDirection)) {
      skipped.push({ path: pick.path, reason: leftOutReason(direction, folderDirection) });
      continue;
    }
    const target = uniqueName(changeExtension(pick.path, direction === kWavToNcw ? '.ncw' : '.wav'), taken);
    taken.add(target.toLowerCase());
    jobs.push({ file: pick.file, name: pick.path, direction, target });
  }
  return { jobs, skipped };
}

function uniqueName(name, taken) {
  for (const candidate of zorvikNames.candidates(name)) {
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}
