// The JavaScript side of the page's streams (PageStreams.cpp) and of the
// outcome of a conversion (WebConversion.cpp). `zorvikWeb` (post.js) holds,
// in every worker of the module, the picked files, and in the converting
// worker the open outputs and the page's callbacks.
mergeInto(LibraryManager.library, {
  // In the calling thread, through that worker's own copy of the file.
  zorvik_web_read: function (source, position, dst, count) {
    var file = self.zorvikWeb.sources[source];
    if (!file) return -1;
    try {
      var bytes = new FileReaderSync().readAsArrayBuffer(file.slice(position, position + count));
      HEAPU8.set(new Uint8Array(bytes), dst);
      return bytes.byteLength;
    } catch (e) {
      return -1;
    }
  },

  // A storage handle can be used only by the worker that opened it. The
  // handle takes no view of shared memory, hence the copy.
  zorvik_web_write__proxy: 'sync',
  zorvik_web_write: function (output, position, src, count) {
    try {
      return self.zorvikWeb.outputs[output].write(HEAPU8.slice(src, src + count), { at: position });
    } catch (e) {
      return -1;
    }
  },

  zorvik_web_progress__proxy: 'async',
  zorvik_web_progress: function (source, bytesRead) {
    self.zorvikWeb.progress(source, bytesRead);
  },

  zorvik_web_finished__proxy: 'sync',
  zorvik_web_finished: function (job, converted, problem, detail) {
    self.zorvikWeb.finished(job, converted !== 0, UTF8ToString(problem), UTF8ToString(detail));
  },
});
