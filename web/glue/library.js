// The JavaScript side of the page's streams (PageStreams.cpp) and of the
// outcome of a conversion (WebConversion.cpp). `zorvikWeb` (post.js) holds,
// in the converting worker, the picked files (and those read ahead), the
// open outputs and the page's callbacks.
//
// Every call runs in the converting worker, whichever thread makes it. An
// output's storage handle can be used only by the worker that opened it,
// and the buffers a read allocates are freed only by a worker whose
// collector runs: a pool worker running a thread never runs it, so they
// would pile up there as the file goes by.
mergeInto(LibraryManager.library, {
  zorvik_web_read__proxy: 'sync',
  zorvik_web_read: function (source, position, dst, count) {
    var web = self.zorvikWeb;
    var file = web.sources[source];
    if (!file) return -1;
    var ahead = web.readAhead && web.readAhead[source];
    if (ahead) {
      var n = Math.max(0, Math.min(count, ahead.byteLength - position));
      HEAPU8.set(new Uint8Array(ahead, position, n), dst);
      return n;
    }
    try {
      var next = web.nextWindow;
      var ready = next && next.file === file && next.position === position && next.bytes;
      var bytes = ready ? new Uint8Array(next.bytes, 0, Math.min(count, next.bytes.byteLength))
        : new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(position, position + count)));
      HEAPU8.set(bytes, dst);
      // While a thread converts, the piece after this one is read at once,
      // without waiting, so that it is there when the thread asks for it.
      web.nextWindow = null;
      if (web.readNextWindow && position + count < file.size) {
        var piece = { file: file, position: position + count, bytes: null };
        web.nextWindow = piece;
        file.slice(piece.position, piece.position + count).arrayBuffer().then(function (b) { piece.bytes = b; }, function () {});
      }
      // Without threads, the conversion holds this worker until the file
      // is done, and its collector, which the buffers alone do not start,
      // would run only then: a little garbage of its own heap starts it.
      if (HEAPU8.buffer instanceof ArrayBuffer) web.ballast = new Array(1 << 20).fill(0);
      return bytes.length;
    } catch (e) {
      return -1;
    }
  },

  // A storage handle takes no view of shared memory: with threads, the
  // bytes are copied out of it first.
  zorvik_web_write__proxy: 'sync',
  zorvik_web_write: function (output, position, src, count) {
    try {
      var bytes = HEAPU8.buffer instanceof ArrayBuffer ? HEAPU8.subarray(src, src + count) : HEAPU8.slice(src, src + count);
      return self.zorvikWeb.outputs[output].write(bytes, { at: position });
    } catch (e) {
      return -1;
    }
  },

  zorvik_web_job__proxy: 'sync',
  zorvik_web_job: function (index, size, name, room) {
    var job = self.zorvikWeb.job(index);
    if (!job) return 0;
    HEAPF64[size >> 3] = job.file.size;
    stringToUTF8(job.name, name, room);
    return job.direction;
  },

  zorvik_web_progress__proxy: 'async',
  zorvik_web_progress: function (source, bytesRead) {
    self.zorvikWeb.progress(source, bytesRead);
  },

  zorvik_web_finished__proxy: 'sync',
  zorvik_web_finished: function (job, converted, problem, detail, warning) {
    self.zorvikWeb.finished(job, converted !== 0, UTF8ToString(problem), UTF8ToString(detail), UTF8ToString(warning));
  },
});
