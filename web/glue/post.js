// The converting worker's side of the module: the run's picked files, and
// what the page asks of the module itself.
self.zorvikWeb = self.zorvikWeb || { sources: [] };

Module['zorvikSetSources'] = function (sources) {
  self.zorvikWeb.sources = sources;
};

// Whether the module converts on threads of its own, or in the call.
Module['zorvikThreaded'] = function () {
  return typeof PThread !== 'undefined';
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
