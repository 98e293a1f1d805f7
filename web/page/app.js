// The page: collects what the user picks, runs the conversions in a worker
// (with threads and SIMD where the page is cross-origin isolated, else the
// single-threaded build), shows progress per file and for the run, each
// file's own messages, a summary, and saves the outputs.
import './names.js';
import { kNcwToWav, kWavToNcw, picksFromDrop, picksFromInput, planJobs } from './picks.js';
import { downloadSeconds, kDownloadGap, pickFolder, saveModes, saveOutputs } from './save.js';

const $ = (id) => document.getElementById(id);
const build = self.crossOriginIsolated ? 'threads' : 'single';
// ?threads=N limits the threads of the threaded build (0: as many as the machine has).
const threads = build === 'threads' ? Number(new URLSearchParams(location.search).get('threads') || 0) : 1;
let picks = [];

// For tests and curious users: what the page chose and how the runs went.
const state = (self.zorvik = { build, ready: false, runs: [] });

// Everything a run needs is fetched while the page loads, so that the page
// makes no request after that: the worker and the module's scripts as
// object URLs, the module's code as bytes.
const moduleName = build === 'threads' ? 'zorvik-threads' : 'zorvik-single';
const scripts = ['convert-worker.js', 'crc.js', 'names.js', 'folder.js', `${moduleName}.js`].concat(build === 'threads' ? [`${moduleName}.worker.js`] : []);
const loaded = Promise.all([
  ...scripts.map(async (name) => [name, URL.createObjectURL(await (await fetch(name)).blob())]),
  fetch(`${moduleName}.wasm`).then((response) => response.arrayBuffer()).then((bytes) => ['wasm', bytes]),
]).then(Object.fromEntries);
loaded.then(() => { state.ready = true; }, (error) => { $('summary').textContent = `The page could not load: ${error.message}`; });

if (build === 'threads') {
  $('engine').textContent = `with threads and SIMD (${Math.min(navigator.hardwareConcurrency || 1, 8)} threads)`;
} else {
  $('engine').textContent = 'in slower mode: one thread';
  $('engine').title = 'Browsers give a page threads only where its server isolates it from other sites '
    + '(the headers Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy, which zorvik-web sends). '
    + 'This server does not, so the page converts on one thread.';
}
for (const mode of saveModes()) {
  const labels = { folder: 'into a folder', zip: 'as one zip', files: 'one download per file' };
  $('save').append(new Option(labels[mode], mode));
}

// The last run's record goes as soon as something new is picked.
function clearRun() {
  $('list').replaceChildren();
  $('attention').replaceChildren();
  $('summary').textContent = '';
  $('total').value = 0;
  $('totalText').textContent = '';
}

function addPicks(more) {
  if (more.length && !cancel) clearRun();
  picks = picks.concat(more);
  // Picking the same files again must count again.
  $('files').value = '';
  $('folder').value = '';
  $('picked').textContent = picks.length ? `${picks.length} file(s) picked` : '';
  $('convert').disabled = picks.length === 0;
}

$('files').addEventListener('change', (e) => addPicks(picksFromInput(e.target.files)));
$('folder').addEventListener('change', (e) => addPicks(picksFromInput(e.target.files)));
$('clear').addEventListener('click', () => { picks = []; addPicks([]); });
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  addPicks(await picksFromDrop(e.dataTransfer));
});

function chosen(name) {
  return document.querySelector(`input[name="${name}"]:checked`).value;
}

const rowTemplate = document.createElement('li');
rowTemplate.innerHTML = '<span class="name"></span><progress max="1" value="0"></progress><span class="state">waiting</span><pre class="lines"></pre>';

function fileRow(job) {
  const row = rowTemplate.cloneNode(true);
  row.querySelector('.name').textContent = job.name;
  return row;
}

const megabytes = (bytes) => (bytes / 1e6).toFixed(1);

// The run's outputs in the page's storage. Each run keeps its own folder
// there until the next run starts, for the downloads that read from it;
// one that another tab still writes in cannot be removed and stays.
async function storageFolder() {
  const root = await navigator.storage.getDirectory();
  for await (const name of root.keys()) {
    if (name.startsWith('zorvik-run-')) await root.removeEntry(name, { recursive: true }).catch(() => {});
  }
  return `zorvik-run-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

// Runs a worker for one message; `control` gets a function that passes
// more messages to it (a cancel).
async function runWorker(message, onMessage, control = () => {}) {
  const files = await loaded;
  return new Promise((resolve, reject) => {
    const worker = new Worker(files['convert-worker.js']);
    control((more) => worker.postMessage(more));
    worker.onmessage = (e) => {
      if (e.data.type === 'failed') reject(new Error(e.data.message));
      else onMessage(e.data);
      if (e.data.type === 'done' || e.data.type === 'failed') {
        worker.terminate();
        if (e.data.type === 'done') resolve(e.data);
      }
    };
    worker.onerror = (e) => { worker.terminate(); reject(new Error(e.message)); };
    worker.postMessage({ ...message, files, moduleName });
  });
}

// The run's record as it goes: each file's row, bytes done and outcome.
function runView(jobs) {
  const rows = jobs.map(fileRow);
  $('list').append(...rows);
  const totalBytes = jobs.reduce((sum, job) => sum + job.file.size, 0) || 1;
  const doneBytes = jobs.map(() => 0);
  const results = [];
  let finished = 0;
  const showTotal = () => {
    const done = doneBytes.reduce((a, b) => a + b, 0);
    $('total').value = done / totalBytes;
    $('totalText').textContent = `${finished} of ${jobs.length} files, ${megabytes(done)} of ${megabytes(totalBytes)} MB`;
  };
  const setState = (index, text, failed) => {
    rows[index].querySelector('.state').textContent = text;
    if (failed) rows[index].classList.replace('ok', 'failed') || rows[index].classList.add('failed');
  };
  const progress = ({ index, bytes }) => {
    if (results[index]) return;
    doneBytes[index] = Math.min(bytes, jobs[index].file.size);
    rows[index].querySelector('progress').value = doneBytes[index] / (jobs[index].file.size || 1);
    setState(index, 'converting');
  };
  const file = (m) => {
    const job = jobs[m.index];
    const row = rows[m.index];
    results[m.index] = m;
    ++finished;
    doneBytes[m.index] = job.file.size;
    row.querySelector('progress').value = 1;
    row.classList.add(m.converted ? 'ok' : 'failed');
    setState(m.index, m.converted ? `→ ${job.target}` : 'failed: not converted');
    row.querySelector('.lines').textContent = [m.problem, m.detail, m.warning].filter(Boolean).join('\n');
    if (m.warning) row.classList.add('warned');
  };
  const take = (m, onSaved) => {
    for (const each of m.files) file(each);
    for (const { index, ok, text } of m.saved) onSaved(index, ok, text);
    if (m.progress) progress(m.progress);
    showTotal();
  };
  showTotal();
  return { totalBytes, results, take, setState };
}

// The converted outputs, as slices of the run's one file in the page's
// storage, with the paths they are saved under.
async function convertedOutputs(runDir, jobs, results) {
  const storage = await (await navigator.storage.getDirectory()).getDirectoryHandle(runDir);
  const all = await (await storage.getFileHandle('outputs')).getFile();
  return jobs.flatMap((job, index) => {
    const r = results[index];
    return r && r.converted ? [{ index, path: job.target, data: all.slice(r.offset, r.offset + r.size), crc: r.crc }] : [];
  });
}

// What needs a look, above the long list: the files not converted, those
// left out, and those with chunks not carried, each with its reason.
function showAttention(jobs, results, skipped) {
  const items = [];
  const item = (name, what, failed) => {
    const li = document.createElement('li');
    li.className = failed ? 'failed' : 'warned';
    li.append(Object.assign(document.createElement('span'), { className: 'name', textContent: name }), ` ${what}`);
    items.push(li);
  };
  for (const [index, r] of results.entries()) {
    if (r && !r.converted) item(jobs[index].name, `not converted: ${[r.problem, r.detail].filter(Boolean).join(' ')}`, true);
  }
  for (const { path, reason } of skipped) item(path, `left out: ${reason}`, true);
  for (const [index, r] of results.entries()) {
    if (r && r.warning) item(jobs[index].name, `converted, but ${r.warning.slice(r.warning.indexOf('chunks not carried'))}`, false);
  }
  $('attention').replaceChildren(...items);
}

function summaryText({ jobs, results, skipped, cancelledAt, totalBytes, totalMs, saved, notSaved }) {
  const converted = results.filter((r) => r && r.converted).length;
  const failed = results.filter((r) => r && !r.converted).length;
  const warned = results.filter((r) => r && r.warning).length;
  const counts = [`${converted} converted`, `${failed} not converted`];
  if (skipped.length) counts.push(`${skipped.length} left out`);
  if (cancelledAt !== null) counts.push(`${jobs.length - cancelledAt} not started (cancelled)`);
  if (warned) counts.push(`${warned} with chunks not carried`);
  if (notSaved) counts.push(`${notSaved} converted but not saved`);
  return [`${counts.join(', ')}.`, `${megabytes(totalBytes)} MB in ${(totalMs / 1000).toFixed(1)} s. ${saved}`].join('\n');
}

// Past this many downloads the page says how long they take and offers the zip.
const kManyDownloads = 100;
// Stops the run under way at the next file; null between runs.
let cancel = null;

async function convert() {
  const started = performance.now();
  const saveMode = $('save').value;
  const folderDirection = chosen('direction') === 'n2w' ? kNcwToWav : kWavToNcw;
  const { jobs, skipped } = planJobs(picks, folderDirection);
  // The folder is asked for first: the click still counts as the user's.
  const folder = saveMode === 'folder' && jobs.length ? await pickFolder() : null;
  $('convert').disabled = true;
  clearRun();
  let cancelled = false;
  let tellWorker = () => {};
  cancel = () => { cancelled = true; tellWorker({ cmd: 'cancel' }); };
  $('cancel').hidden = false;
  $('cancel').disabled = false;
  if (saveMode === 'files' && jobs.length > kManyDownloads) {
    $('summary').textContent = `${jobs.length} files are saved one download at a time: the browser takes about `
      + `${Math.round(1000 / kDownloadGap)} a second, so this takes about ${downloadSeconds(jobs.length)} s more. `
      + 'Saving as one zip saves them all at once.';
  }
  const view = runView(jobs);
  const runDir = await storageFolder();
  const headerMode = { whs: 0, whe: 1, wha: 2 }[chosen('header')];
  const savedAs = [];
  let notSaved = 0;
  const onSaved = (index, ok, text) => {
    savedAs[index] = ok ? text : null;
    if (!ok) ++notSaved;
    view.setState(index, `→ ${jobs[index].target}: ${text}`, !ok);
  };
  const workerJobs = jobs.map(({ file, name, direction, target }) => ({ file, name, direction, target }));
  const finished = await runWorker({ jobs: workerJobs, headerMode, threads, runDir, crc: saveMode === 'zip', folder }, (m) => {
    if (m.type === 'batch') view.take(m, onSaved);
  }, (send) => {
    tellWorker = send;
    if (cancelled) send({ cmd: 'cancel' });
  });
  const convertedMs = performance.now() - started;
  const outputs = await convertedOutputs(runDir, jobs, view.results);
  const saved = outputs.length === 0 ? 'Nothing to save.' : saveMode === 'folder'
    ? `Saved ${savedAs.filter(Boolean).length} of ${outputs.length} file(s) into the folder "${folder.name}".`
    : await saveOutputs(saveMode, outputs, { cancelled: () => cancelled, onSaved: (output, ok, text) => onSaved(output.index, ok, text) });
  for (const output of outputs) if (savedAs[output.index] === undefined) view.setState(output.index, `→ ${jobs[output.index].target}: not saved (cancelled)`, true);
  // Saved into a folder, the outputs are copies: the storage is freed at once.
  if (saveMode === 'folder') await (await navigator.storage.getDirectory()).removeEntry(runDir, { recursive: true });
  const totalMs = performance.now() - started;
  const cancelledAt = finished.cancelledAt;
  for (let index = cancelledAt ?? jobs.length; index < jobs.length; ++index) view.setState(index, 'not started (cancelled)');
  showAttention(jobs, view.results, skipped);
  $('summary').textContent = summaryText({ jobs, results: view.results, skipped, cancelledAt, totalBytes: view.totalBytes, totalMs, saved, notSaved: notSaved + outputs.filter((o) => savedAs[o.index] === undefined).length });
  state.runs.push({
    results: jobs.map((job, index) => view.results[index] || null), skipped, saveMode, heapBytes: finished.heapBytes,
    convertedMs, totalMs, cancelledAt, savedAs: jobs.map((job, index) => savedAs[index] || null),
    outputs: jobs.map((job, index) => (view.results[index] && view.results[index].converted ? job.target : null)),
  });
  picks = [];
  $('picked').textContent = '';
}

// Conversion alone, for measuring it against the native program: a file
// converted from memory on `threads` threads (0: all), `repeats` times.
state.measure = (file, direction, threads, repeats) =>
  runWorker({ cmd: 'measure', file, direction, threads, repeats }, () => {}).then((done) => done.ms);

$('convert').addEventListener('click', () => {
  convert().catch((error) => {
    $('summary').textContent = `The run stopped: ${error.message}`;
    state.runs.push({ error: error.message });
    $('convert').disabled = picks.length === 0;
  }).finally(() => {
    $('cancel').hidden = true;
    cancel = null;
  });
});
$('cancel').addEventListener('click', () => {
  $('cancel').disabled = true;
  if (cancel) cancel();
});
