// Every worker of the module, the pool's threads too, reads the picked files
// itself: a pool worker takes the run's files from a message it gets while
// it is still idle, before any thread runs on it (a running thread never
// returns to its message loop).
self.zorvikWeb = self.zorvikWeb || { sources: [] };
if (typeof ENVIRONMENT_IS_PTHREAD !== 'undefined' && ENVIRONMENT_IS_PTHREAD) {
  var zorvikHandlePoolMessage = self.onmessage;
  self.onmessage = function (e) {
    if (e.data && e.data.cmd === 'zorvikSources') {
      self.zorvikWeb.sources = e.data.sources;
    } else {
      zorvikHandlePoolMessage(e);
    }
  };
}

// In the converting worker: hands the run's files to every pool worker, all
// idle at the start of a run.
Module['zorvikShareSources'] = function (sources) {
  self.zorvikWeb.sources = sources;
  if (typeof PThread === 'undefined') return;
  PThread.unusedWorkers.forEach(function (worker) {
    worker.postMessage({ cmd: 'zorvikSources', sources: sources });
  });
};

// The bytes the module's memory has grown to.
Module['zorvikHeapBytes'] = function () {
  return wasmMemory.buffer.byteLength;
};

// Copies bytes into the module's memory; the caller frees the result.
Module['zorvikCopyIn'] = function (bytes) {
  var at = _malloc(bytes.length);
  HEAPU8.set(bytes, at);
  return at;
};

// Whether a thread can start now on a pool worker that has the run's files.
// A conversion's thread gives its worker back only a moment after it has
// reported its outcome, and a worker made later would have no files.
Module['zorvikWorkerFree'] = function () {
  return typeof PThread === 'undefined' || PThread.unusedWorkers.length > 0;
};
