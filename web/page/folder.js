// Writing outputs into a folder the user picked, with their subfolders,
// several at once: each file costs milliseconds of waiting for the browser,
// which many files side by side share. A plain script that also loads as a
// module: the converting worker takes it with importScripts and writes each
// output as soon as it is converted; both find it as `zorvikFolder`.
'use strict';
globalThis.zorvikFolder = (() => {
  const kPiece = 8 << 20;
  const kCopies = 32;
  // At most this many bytes of pieces in memory at once.
  const kBytesInFlight = 64 << 20;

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
  // the first free name of NAME_1.EXT, NAME_2.EXT and so on (names.js,
  // loaded before this script).
  async function freeName(dir, name) {
    for (const candidate of zorvikNames.candidates(name)) {
      if (!(await exists(dir, candidate))) return candidate;
    }
  }

  // The subfolders of a folder by their paths, each looked up or made once.
  function folderTree(folder) {
    const dirs = new Map([['', Promise.resolve(folder)]]);
    const dirOf = (path) => {
      if (!dirs.has(path)) {
        const slash = path.lastIndexOf('/');
        dirs.set(path, dirOf(slash < 0 ? '' : path.slice(0, slash))
          .then((parent) => parent.getDirectoryHandle(path.slice(slash + 1), { create: true })));
      }
      return dirs.get(path);
    };
    return dirOf;
  }

  // Bytes taken by the pieces under way, and the copies waiting for room.
  function byteBudget(limit) {
    let used = 0;
    const waiting = [];
    return {
      async take(bytes) {
        while (used > 0 && used + bytes > limit) await new Promise((resolve) => waiting.push(resolve));
        used += bytes;
      },
      give(bytes) {
        used -= bytes;
        waiting.splice(0).forEach((resolve) => resolve());
      },
    };
  }

  // Writes `size` bytes, read by `read(at, count)` (bytes, or a promise of
  // them), under `path` in the folder; returns the path it got.
  async function write(dirOf, budget, { path, size, read }) {
    const slash = path.lastIndexOf('/');
    const dir = await dirOf(slash < 0 ? '' : path.slice(0, slash));
    const name = await freeName(dir, path.slice(slash + 1));
    const writable = await (await dir.getFileHandle(name, { create: true })).createWritable();
    try {
      // In pieces of kPiece: each write into the folder costs about as much
      // as several megabytes of data.
      for (let at = 0; at < size; at += kPiece) {
        const count = Math.min(kPiece, size - at);
        await budget.take(count);
        try {
          await writable.write(await read(at, count));
        } finally {
          budget.give(count);
        }
      }
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => {});
      throw error;
    }
    return slash < 0 ? name : `${path.slice(0, slash)}/${name}`;
  }

  // Copies into `folder`: add() queues an output ({ path, size, read });
  // `onSaved(output, ok, text)` tells how it went; done() waits for all.
  function writer(folder, onSaved) {
    const dirOf = folderTree(folder);
    const budget = byteBudget(kBytesInFlight);
    const queue = [];
    let running = 0;
    let idle = Promise.resolve();
    let wake = () => {};
    const copier = async () => {
      ++running;
      while (queue.length) {
        const output = queue.shift();
        try {
          onSaved(output, true, `saved as ${await write(dirOf, budget, output)}`);
        } catch (error) {
          onSaved(output, false, `not saved: ${error.message}`);
        }
      }
      if (--running === 0) wake();
    };
    return {
      add(output) {
        if (running === 0) idle = new Promise((resolve) => { wake = resolve; });
        queue.push(output);
        if (running < kCopies) copier();
      },
      done: () => (running === 0 ? Promise.resolve() : idle),
    };
  }

  return { writer };
})();
