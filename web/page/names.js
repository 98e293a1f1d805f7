// The names an output may take, as the program names it: NAME.EXT, then
// NAME_1.EXT, NAME_2.EXT and so on. A plain script that also loads as a
// module: the converting worker takes it with importScripts for the folder
// it writes into, the page imports it to plan a run, and both find it as
// `zorvikNames`.
'use strict';
globalThis.zorvikNames = (() => {
  // The extension of a name or a path, in lower case ('' without one).
  function extensionOf(name) {
    const base = name.slice(name.lastIndexOf('/') + 1);
    const dot = base.lastIndexOf('.');
    return dot < 0 ? '' : base.slice(dot).toLowerCase();
  }

  function* candidates(name) {
    yield name;
    const ext = extensionOf(name);
    const stem = name.slice(0, name.length - ext.length);
    for (let n = 1; ; ++n) yield `${stem}_${n}${ext}`;
  }

  return { extensionOf, candidates };
})();
