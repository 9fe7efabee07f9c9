// The render worker: one engine instance for the page's whole life renders piece after piece, a chunk at
// a time, so that a newer render or a cancel is taken between chunks.

import {cString} from './wasm.js';

importScripts('orvello_web.js'); /* global createOrvelloEngine */

// The instance, and how many were made: a new one only after one failed.
let instances = 0;
let ready = null;
function instantiate() {
  instances += 1;
  ready = createOrvelloEngine();
  return ready;
}
instantiate();

// The render each client (the page, its automation API) has in progress, by client.
const jobs = new Map();

// Track numbers ("1,3", as the page's mix lists them) as 32-bit integers in the instance's memory.
function trackNumbers(engine, list) {
  const numbers = list.split(',').filter((s) => s !== '').map(Number);
  const ptr = engine._malloc(4 * Math.max(numbers.length, 1));
  engine.HEAP32.set(numbers, ptr >> 2);
  return {ptr, count: numbers.length};
}

function post(job, message, transfer = []) {
  postMessage({client: job.client, id: job.id, ...message}, transfer);
}

function drop(engine, client) {
  const job = jobs.get(client);
  if (!job) return;
  jobs.delete(client);
  engine._orvello_release(job.handle);
}

// Compiles the piece (its description goes to the page at once) and starts its render.
function start(engine, msg) {
  const started = performance.now();
  // The files that include lines may name: [name, text] pairs, read while the piece compiles.
  engine._orvello_clear_files();
  for (const [name, fileText] of msg.files || []) {
    const pair = [cString(engine, name), cString(engine, fileText)];
    engine._orvello_add_file(pair[0], pair[1]);
    pair.forEach((ptr) => engine._free(ptr));
  }
  const text = cString(engine, msg.text);
  const handle = engine._orvello_compile(text);
  engine._free(text);
  const job = {client: msg.client, id: msg.id, chunks: msg.chunks, handle, started};
  post(job, {type: 'compiled', ...JSON.parse(engine.UTF8ToString(engine._orvello_description(handle)))});
  const solo = trackNumbers(engine, msg.solo);
  const mute = trackNumbers(engine, msg.mute);
  const frames = engine._orvello_start(handle, msg.maxFrames, solo.ptr, solo.count, mute.ptr, mute.count,
    msg.loops ?? 1, msg.fadeFrames ?? 0);
  engine._free(solo.ptr);
  engine._free(mute.ptr);
  if (frames < 0) {
    const error = engine.UTF8ToString(engine._orvello_error(handle));
    engine._orvello_release(handle);
    post(job, {type: 'error', message: error});
    return;
  }
  jobs.set(msg.client, job);
  schedule();
}

function finish(engine, job) {
  const at = engine._orvello_wav(job.handle);
  const wav = engine.HEAPU8.slice(at, at + engine._orvello_wav_size(job.handle));
  const level = engine.UTF8ToString(engine._orvello_level(job.handle));
  const frames = engine._orvello_frames(job.handle);
  // The loop the file marks, as [first frame, frames]; null for none.
  const loopStart = engine._orvello_loop_start(job.handle);
  const loop = loopStart < 0 ? null : [loopStart, engine._orvello_loop_frames(job.handle)];
  drop(engine, job.client);
  post(job, {type: 'done', frames, wav, level, loop, renderMs: performance.now() - job.started,
    engine: {instances, jobs: engine._orvello_jobs()}}, [wav.buffer]);
}

// Renders for a slice of time, a chunk of every job in turn, then lets the messages in.
const SLICE_MS = 25;
let scheduled = false;
const turn = new MessageChannel();
turn.port1.onmessage = () => {
  scheduled = false;
  ready.then(step);
};
function schedule() {
  if (scheduled || jobs.size === 0) return;
  scheduled = true;
  turn.port2.postMessage(null);
}

function step(engine) {
  const until = performance.now() + SLICE_MS;
  try {
    while (jobs.size > 0 && performance.now() < until) {
      for (const job of [...jobs.values()]) {
        const frames = engine._orvello_read(job.handle);
        if (frames === 0) {
          finish(engine, job);
        } else if (job.chunks) {
          const from = engine._orvello_chunk(job.handle) >> 1;
          const pcm = engine.HEAP16.slice(from, from + frames * 2);
          post(job, {type: 'chunk', pcm, frames}, [pcm.buffer]);
        }
      }
    }
  } catch (e) {
    failed(e);
    return;
  }
  schedule();
}

// The instance stopped (out of memory, say): every job in it fails, and the next render gets a new one.
function failed(e) {
  const message = String(e && e.stack || e);
  for (const job of jobs.values()) post(job, {type: 'error', message});
  jobs.clear();
  instantiate();
}

self.onmessage = ({data}) => {
  ready.then((engine) => {
    drop(engine, data.client);
    if (data.type === 'render') start(engine, data);
  }).catch((e) => {
    post(data, {type: 'error', message: String(e && e.stack || e)});
    failed(e);
  });
};
