// The page: collects what the user picks, runs the conversions in a worker
// (with threads and SIMD where the page is cross-origin isolated, else the
// single-threaded build), shows progress per file and for the run, each
// file's own messages, a summary, and saves the outputs.
import { kNcwToWav, kWavToNcw, picksFromDrop, picksFromInput, planJobs } from './picks.js';
import { pickFolder, saveModes, saveOutputs } from './save.js';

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
const scripts = ['convert-worker.js', `${moduleName}.js`].concat(build === 'threads' ? [`${moduleName}.worker.js`] : []);
const loaded = Promise.all([
  ...scripts.map(async (name) => [name, URL.createObjectURL(await (await fetch(name)).blob())]),
  fetch(`${moduleName}.wasm`).then((response) => response.arrayBuffer()).then((bytes) => ['wasm', bytes]),
]).then(Object.fromEntries);
loaded.then(() => { state.ready = true; }, (error) => { $('summary').textContent = `The page could not load: ${error.message}`; });

$('engine').textContent = build === 'threads'
  ? `threads and SIMD (${Math.min(navigator.hardwareConcurrency || 1, 8)} threads)`
  : 'one thread (the page is not cross-origin isolated)';
for (const mode of saveModes()) {
  const labels = { folder: 'into a folder', zip: 'as one zip', files: 'one download per file' };
  $('save').append(new Option(labels[mode], mode));
}

function addPicks(more) {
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

function fileRow(job) {
  const row = document.createElement('li');
  row.innerHTML = '<span class="name"></span><progress max="1" value="0"></progress><span class="state">waiting</span><pre class="lines"></pre>';
  row.querySelector('.name').textContent = job.name;
  $('list').append(row);
  return row;
}

const megabytes = (bytes) => (bytes / 1e6).toFixed(1);

// The run's outputs in the page's storage, named by their job's number.
// Each run keeps its own folder there until the next run starts, for the
// downloads that read from it; one that another tab still writes in
// cannot be removed and stays.
async function storageFolder() {
  const root = await navigator.storage.getDirectory();
  for await (const name of root.keys()) {
    if (name.startsWith('zorvik-run-')) await root.removeEntry(name, { recursive: true }).catch(() => {});
  }
  return `zorvik-run-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

async function runWorker(message, onMessage) {
  const files = await loaded;
  return new Promise((resolve, reject) => {
    const worker = new Worker(files['convert-worker.js']);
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
  const totalBytes = jobs.reduce((sum, job) => sum + job.file.size, 0) || 1;
  const doneBytes = jobs.map(() => 0);
  const results = [];
  const showTotal = () => {
    const done = doneBytes.reduce((a, b) => a + b, 0);
    $('total').value = done / totalBytes;
    $('totalText').textContent = `${results.filter(Boolean).length} of ${jobs.length} files, ${megabytes(done)} of ${megabytes(totalBytes)} MB`;
  };
  const take = (m) => {
    const job = jobs[m.index];
    const row = rows[m.index];
    doneBytes[m.index] = Math.min(m.type === 'file' ? job.file.size : m.bytes, job.file.size);
    row.querySelector('progress').value = doneBytes[m.index] / (job.file.size || 1);
    row.querySelector('.state').textContent = 'converting';
    if (m.type === 'file') {
      results[m.index] = m;
      row.classList.add(m.converted ? 'ok' : 'failed');
      row.querySelector('.state').textContent = m.converted ? `→ ${job.target}` : 'not converted';
      row.querySelector('.lines').textContent = [m.problem, m.detail].filter(Boolean).join('\n');
    }
    showTotal();
  };
  showTotal();
  return { totalBytes, results, take };
}

// The converted files in the page's storage, with the paths they are saved under.
async function convertedOutputs(runDir, jobs, results) {
  const storage = await (await navigator.storage.getDirectory()).getDirectoryHandle(runDir);
  const outputs = [];
  for (const [index, job] of jobs.entries()) {
    if (results[index].converted) outputs.push({ path: job.target, file: await (await storage.getFileHandle(String(index))).getFile() });
  }
  return outputs;
}

async function convert() {
  const started = performance.now();
  const saveMode = $('save').value;
  const folderDirection = chosen('direction') === 'n2w' ? kNcwToWav : kWavToNcw;
  const { jobs, skipped } = planJobs(picks, folderDirection);
  // The folder is asked for first: the click still counts as the user's.
  const folder = saveMode === 'folder' && jobs.length ? await pickFolder() : null;
  $('convert').disabled = true;
  $('list').replaceChildren();
  $('summary').textContent = '';
  const view = runView(jobs);
  const runDir = await storageFolder();
  const headerMode = { whs: 0, whe: 1, wha: 2 }[chosen('header')];
  const workerJobs = jobs.map(({ file, name, direction }) => ({ file, name, direction }));
  const finished = await runWorker({ jobs: workerJobs, headerMode, threads, runDir }, (m) => {
    if (m.type === 'progress' || m.type === 'file') view.take(m);
  });
  const convertedMs = performance.now() - started;
  const outputs = await convertedOutputs(runDir, jobs, view.results);
  const saved = await saveOutputs(saveMode, outputs, folder);
  // Saved into a folder, the outputs are copies: the storage is freed at once.
  if (saveMode === 'folder') await (await navigator.storage.getDirectory()).removeEntry(runDir, { recursive: true });
  const failed = view.results.filter((r) => !r.converted).length;
  const totalMs = performance.now() - started;
  $('summary').textContent = [
    `${outputs.length} converted, ${failed} not converted` + (skipped.length ? `, ${skipped.length} skipped (neither WAV nor NCW): ${skipped.join(', ')}` : '') + '.',
    `${megabytes(view.totalBytes)} MB in ${(totalMs / 1000).toFixed(1)} s. ${saved}`,
  ].join('\n');
  state.runs.push({
    results: view.results, skipped, saveMode, heapBytes: finished.heapBytes, convertedMs, totalMs,
    outputs: jobs.map((job, index) => (view.results[index].converted ? job.target : null)),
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
  });
});
