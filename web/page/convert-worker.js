// The converting worker: loads the module (with threads or without, as the
// page chose), converts the jobs of one run one after the other into one
// file of the page's own storage (the origin-private file system), and
// tells the page how they went. The page starts a fresh worker for each
// run.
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

// What the page is told goes in batches, at most every 100 ms and at the
// end: a message for each of thousands of small files would keep both
// sides busy. A batch holds the files finished since the last one and the
// latest progress.
class Outbox {
  constructor() {
    this.files = [];
    this.saved = [];
    this.progress = null;
    this.sent = 0;
  }
  note(kind, what) {
    if (kind === 'progress') this.progress = what;
    else this[kind].push(what);
    if (performance.now() - this.sent >= 100) this.send();
  }
  send() {
    self.postMessage({ type: 'batch', files: this.files, saved: this.saved, progress: this.progress });
    this.files = [];
    this.saved = [];
    this.progress = null;
    this.sent = performance.now();
  }
}

// The outputs of a run, one after the other in one file of the storage:
// a storage file of its own for each output costs milliseconds to create,
// open and close, more than converting a small sample. An output is
// written at its own positions from `base` on; a file that was not
// converted leaves its bytes to be written over by the next. With `crc`,
// each output's CRC-32 is kept from its writes, for the zip: the runs of
// bytes written one after another, combined when the output is done.
class Outputs {
  constructor(handle, crc) {
    this.handle = handle;
    this.crc = crc;
    this.end = 0;
    this.start(0);
  }
  start(base) {
    this.base = base;
    this.size = 0;
    this.runs = [];
  }
  write(bytes, { at }) {
    const written = this.handle.write(bytes, { at: this.base + at });
    this.size = Math.max(this.size, at + written);
    if (this.crc) this.noteRun(at, bytes.subarray(0, written));
    return written;
  }
  noteRun(at, bytes) {
    const run = this.runs.find((r) => r.end === at) || this.runs[this.runs.push({ start: at, end: at, crc: 0 }) - 1];
    run.crc = zorvikCrc.update(run.crc, bytes);
    run.end += bytes.length;
  }
  // The CRC of the output: its runs, where they cover it once each, or
  // else its bytes read back.
  outputCrc() {
    const runs = [...this.runs].sort((a, b) => a.start - b.start);
    let crc = 0;
    let at = 0;
    for (const run of runs) {
      if (run.start !== at) return this.readBackCrc();
      crc = zorvikCrc.combine(crc, run.crc, run.end - run.start);
      at = run.end;
    }
    return at === this.size ? crc : this.readBackCrc();
  }
  readBackCrc() {
    const piece = new Uint8Array(Math.min(this.size, 8 << 20));
    let crc = 0;
    for (let at = 0; at < this.size; at += piece.length) {
      const got = this.handle.read(piece.subarray(0, Math.min(piece.length, this.size - at)), { at: this.base + at });
      crc = zorvikCrc.update(crc, piece.subarray(0, got));
    }
    return crc;
  }
  // Where the output went; a converted one keeps its bytes.
  finish(converted) {
    const where = { offset: this.base, size: this.size, crc: converted && this.crc ? this.outputCrc() : 0 };
    if (converted) this.end = this.base + this.size;
    this.start(this.end);
    return where;
  }
  close() {
    this.handle.truncate(this.end);
    this.handle.flush();
    this.handle.close();
  }
}

// Small files are read ahead, several at once, while the one before them
// converts: one synchronous read of a picked file costs milliseconds
// however small it is. kAheadBytes bounds what waits in memory.
const kSmallFile = 8 << 20;
const kAheadBytes = 64 << 20;

class ReadAhead {
  constructor(jobs) {
    this.jobs = jobs;
    this.next = 0;
    this.bytes = 0;
    this.current = 0;
    this.buffers = self.zorvikWeb.readAhead = [];
  }
  // Starts the reads of the files after `current` that fit.
  fill(current) {
    this.current = current;
    for (; this.next < this.jobs.length; ++this.next) {
      const { size } = this.jobs[this.next].file;
      if (size > kSmallFile) continue;
      if (this.next > current && this.bytes + size > kAheadBytes) break;
      const index = this.next;
      this.bytes += size;
      this.jobs[index].file.arrayBuffer().then((bytes) => {
        if (index >= this.current) this.buffers[index] = bytes;
      }, () => {});
    }
  }
  done(index) {
    if (this.jobs[index].file.size <= kSmallFile) this.bytes -= this.jobs[index].file.size;
    this.buffers[index] = undefined;
  }
}

let cancelled = false;

// A turn of the worker's message loop, which lets messages in (a cancel
// among them): a message channel's turn comes at once, where a timer's
// waits a millisecond or more.
function nextTurn() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(0);
  });
}

// A call that converts in this worker (always without threads, and for
// small files with them) converts for about kSliceMs and then gives the
// worker back to its message loop: a cancel is seen, the files read ahead
// arrive, and the page hears of the files done.
const kSliceMs = 50;

// With a folder, each output is written into it as soon as it is
// converted, read back from the run's file while the next ones convert.
function folderWriter(folder, files, outputs, outbox) {
  if (!folder) return null;
  importScripts(files['names.js'], files['folder.js']);
  const writer = zorvikFolder.writer(folder, (output, ok, text) => outbox.note('saved', { index: output.index, ok, text }));
  return {
    add: (index, path, { offset, size }) => writer.add({
      index, path, size,
      read: (at, count) => {
        const bytes = new Uint8Array(count);
        return bytes.subarray(0, outputs.handle.read(bytes, { at: offset + at }));
      },
    }),
    done: writer.done,
  };
}

async function run({ moduleName, files, jobs, headerMode, threads, runDir, crc, folder }) {
  importScripts(files['crc.js']);
  const module = await loadModule(moduleName, files);
  const root = await navigator.storage.getDirectory();
  const dir = await root.getDirectoryHandle(runDir, { create: true });
  const handle = await (await dir.getFileHandle('outputs', { create: true })).createSyncAccessHandle();
  handle.truncate(0);
  const outputs = new Outputs(handle, crc);
  const outbox = new Outbox();
  const ahead = new ReadAhead(jobs);
  const writer = folderWriter(folder, files, outputs, outbox);
  const threaded = module.zorvikThreaded();
  // Small files are converted in this worker, larger ones on threads.
  const convertsHere = (index) => !threaded || jobs[index].file.size <= kSmallFile;
  let endCall = null;
  let callHere = false;
  let callFirst = 0;
  let callStart = 0;
  let jobStart = 0;
  let lastProgress = 0;
  self.zorvikWeb.outputs = [outputs];
  self.zorvikWeb.job = (index) => {
    const pause = callHere && index > callFirst && performance.now() - callStart >= kSliceMs;
    if (cancelled || index >= jobs.length || pause || convertsHere(index) !== callHere) {
      endCall(index);
      return null;
    }
    ahead.fill(index);
    jobStart = performance.now();
    return jobs[index];
  };
  self.zorvikWeb.progress = (index, bytes) => {
    if (performance.now() - lastProgress < 100) return;
    lastProgress = performance.now();
    outbox.note('progress', { index, bytes });
  };
  self.zorvikWeb.finished = (index, converted, problem, detail, warning) => {
    const ms = performance.now() - jobStart;
    ahead.done(index);
    const where = outputs.finish(converted);
    outbox.note('files', { index, converted, problem, detail, warning, ...where, ms });
    if (converted && writer) writer.add(index, jobs[index].target, where);
  };
  module.zorvikSetSources(jobs.map((job) => job.file));

  let index = 0;
  while (index < jobs.length && !cancelled) {
    index = await new Promise((resolve, reject) => {
      endCall = resolve;
      callHere = convertsHere(index);
      self.zorvikWeb.readNextWindow = !callHere;
      callFirst = index;
      callStart = performance.now();
      if (!module._zorvik_web_convert(index, headerMode, threads, callHere)) reject(new Error('A thread could not be started.'));
    });
    await nextTurn();
  }
  if (writer) await writer.done();
  outputs.close();
  outbox.send();
  // The module's memory never shrinks: its size now is the most it took.
  self.postMessage({ type: 'done', cancelledAt: index < jobs.length ? index : null, heapBytes: module.zorvikHeapBytes() });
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
  if (e.data.cmd === 'cancel') {
    cancelled = true;
    return;
  }
  (e.data.cmd === 'measure' ? measure : run)(e.data)
    .catch((error) => self.postMessage({ type: 'failed', message: String(error && error.message || error) }));
};
