// The converting worker: loads the module (with threads or without, as the
// page chose), converts the jobs of one run one after the other into files
// of the page's own storage (the origin-private file system), and tells the
// page how each went. The page starts a fresh worker for each run: the
// module's pool workers get the run's files while they are idle.
'use strict';

// files: object URLs of the module's scripts by name, and its code (wasm).
function loadModule(moduleName, files) {
  return new Promise((resolve, reject) => {
    const script = files[`${moduleName}.js`];
    self.Module = {
      wasmBinary: files.wasm,
      locateFile: (name) => files[name],
      mainScriptUrlOrBlob: script,
      onRuntimeInitialized: () => resolve(self.Module),
      onAbort: (what) => reject(new Error(String(what))),
    };
    importScripts(script);
  });
}

// Progress goes to the page at most every 100 ms, and at the end of each file.
function progressReporter(post) {
  let last = 0;
  return (index, bytes, force) => {
    const now = performance.now();
    if (!force && now - last < 100) return;
    last = now;
    post({ type: 'progress', index, bytes });
  };
}

async function run({ moduleName, files, jobs, headerMode, threads, runDir }) {
  const module = await loadModule(moduleName, files);
  const root = await navigator.storage.getDirectory();
  const dir = await root.getDirectoryHandle(runDir, { create: true });
  const report = progressReporter((m) => self.postMessage(m));
  let finish = null;
  self.zorvikWeb.outputs = [];
  self.zorvikWeb.progress = (index, bytes) => report(index, bytes, false);
  self.zorvikWeb.finished = (job, converted, problem, detail) => finish({ converted, problem, detail });
  module.zorvikShareSources(jobs.map((job) => job.file));

  for (let index = 0; index < jobs.length; ++index) {
    const job = jobs[index];
    const fileHandle = await dir.getFileHandle(String(index), { create: true });
    const output = await fileHandle.createSyncAccessHandle();
    output.truncate(0);
    self.zorvikWeb.outputs[index] = output;
    while (!module.zorvikWorkerFree()) await new Promise((resolve) => setTimeout(resolve, 1));
    const t0 = performance.now();
    const outcome = await new Promise((resolve) => {
      finish = resolve;
      module.ccall('zorvik_web_convert', null,
        ['number', 'number', 'number', 'number', 'string', 'number', 'number', 'number'],
        [index, job.direction, index, job.file.size, job.name, index, headerMode, threads]);
    });
    const ms = performance.now() - t0;
    output.flush();
    const outputBytes = output.getSize();
    output.close();
    self.zorvikWeb.outputs[index] = null;
    if (!outcome.converted) await dir.removeEntry(String(index));
    report(index, job.file.size, true);
    self.postMessage({ type: 'file', index, ...outcome, outputBytes, ms });
  }
  // The module's memory never shrinks: its size now is the most it took.
  self.postMessage({ type: 'done', heapBytes: module.zorvikHeapBytes() });
}

// Conversion alone, without the picked file's reads or the storage's
// writes: the file converted from memory `repeats` times; the milliseconds
// of each.
async function measure({ moduleName, files, file, direction, threads, repeats }) {
  const module = await loadModule(moduleName, files);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const at = module.zorvikCopyIn(bytes);
  const ms = [];
  for (let i = 0; i < repeats; ++i) ms.push(module._zorvik_web_measure(direction, at, bytes.length, threads));
  module._free(at);
  self.postMessage({ type: 'done', ms });
}

self.onmessage = (e) => {
  (e.data.cmd === 'measure' ? measure : run)(e.data)
    .catch((error) => self.postMessage({ type: 'failed', message: String(error && error.message || error) }));
};
