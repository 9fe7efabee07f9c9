// The playground page: editor, player, warnings, examples, files, share links, track view,
// and the window.orvello automation API.

import {EditorState, StateEffect, StateField} from '@codemirror/state';
import {Decoration, EditorView, keymap, lineNumbers, highlightActiveLine, drawSelection} from '@codemirror/view';
import {defaultKeymap, history, historyKeymap} from '@codemirror/commands';
import {HighlightStyle, syntaxHighlighting, bracketMatching} from '@codemirror/language';
import {searchKeymap} from '@codemirror/search';
import {tags} from '@lezer/highlight';
import {mml} from './mml.js';
import {Player} from './player.js';
import {RenderClient} from './renderclient.js';
import {decodePiece, encodePiece} from './share.js';
import {TrackView} from './trackview.js';

/* global ORVELLO_EXAMPLES */
const examples = ORVELLO_EXAMPLES;
const $ = (id) => document.getElementById(id);

// ---- Editor -------------------------------------------------------------------
const highlight = HighlightStyle.define([
  {tag: tags.comment, color: '#7f8ca3', fontStyle: 'italic'},
  {tag: tags.string, color: '#d8dee9'},
  {tag: tags.meta, color: '#c792ea', fontWeight: 'bold'},
  {tag: tags.variableName, color: '#f78c6c'},
  {tag: tags.keyword, color: '#82aaff', fontWeight: 'bold'},
  {tag: tags.atom, color: '#89ddff'},
  {tag: tags.typeName, color: '#ffcb6b'},
  {tag: tags.number, color: '#c3e88d'},
  {tag: tags.separator, color: '#ff5370', fontWeight: 'bold'},
  {tag: tags.operator, color: '#89ddff'},
  {tag: tags.propertyName, color: '#f07178'},
]);

// Marks on the text of the notes that sound now.
const setSounding = StateEffect.define();
const soundingMark = Decoration.mark({class: 'cm-sounding'});
const soundingField = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) if (e.is(setSounding)) marks = e.value;
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

const view = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: examples.find((e) => e.name === 'hello.orv')?.text ?? '',
    extensions: [
      lineNumbers(), history(), drawSelection(), highlightActiveLine(), bracketMatching(),
      mml, syntaxHighlighting(highlight), soundingField,
      keymap.of([
        {key: 'Mod-Enter', run: () => (play(), true)},
        {key: 'Escape', run: () => (stop(), true)},
        ...defaultKeymap, ...historyKeymap, ...searchKeymap]),
      EditorView.updateListener.of((u) => { if (u.docChanged) textChanged(); }),
      EditorView.theme({}, {dark: true}),
    ],
  }),
});

const text = () => view.state.doc.toString();
function setText(t) {
  view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: t}, selection: {anchor: 0}});
}

// A line and column from 1 (the column in characters, as the engine counts them) as an
// offset in the editor, clamped to the text.
function offsetOf(line, column) {
  const doc = view.state.doc;
  const l = doc.line(Math.min(Math.max(line, 1), doc.lines));
  let at = l.from;
  for (let c = 1; c < column && at < l.to; c++) at += l.text.codePointAt(at - l.from) > 0xffff ? 2 : 1;
  return Math.min(at, l.to);
}

// The cursor as a line and column from 1, the column in characters.
function cursor() {
  const at = view.state.selection.main.head;
  const line = view.state.doc.lineAt(at);
  return {line: line.number, column: [...line.text.slice(0, at - line.from)].length + 1};
}

function moveCursor(line, column) {
  const at = offsetOf(line, column);
  view.dispatch({selection: {anchor: at}, scrollIntoView: true});
  view.focus();
}

// ---- Rendering ----------------------------------------------------------------
const engine = new RenderClient('worker.js');
// The automation API renders in a worker of its own, beside whatever the page plays.
const apiEngine = new RenderClient('worker.js');
const player = new Player();
// The audio output opens with the page (suspended until a gesture), so Play does not wait for it.
player.open();
const state = {
  piece: null,  // the last complete render: {text, wav, totalMs, warnings, notes, tracks, frames}
  totalMs: 0,
  notes: [],
  playing: false,
  rendering: false,
  renderToken: 0,
  stats: {firstSoundMs: null, lastRenderMs: null},
};

function status(message) {
  $('status').textContent = message;
}

function formatTime(seconds) {
  const m = Math.floor(seconds / 60);
  const s = seconds - m * 60;
  return `${m}:${s.toFixed(1).padStart(4, '0')}`;
}

function showWarnings(warnings) {
  const list = $('warnings');
  list.replaceChildren();
  $('warnings-count').textContent = warnings.length ? `(${warnings.length})` : '';
  for (const w of warnings) {
    const li = document.createElement('li');
    const where = w.line > 0 ? `${w.line}:${w.column}` : '';
    const track = w.track > 0 ? ` track ${w.track}` : '';
    const call = w.macro ? ` in $${w.macro} called at ${w.callLine}:${w.callColumn}` : '';
    li.innerHTML = '<span class="where"></span><span class="text"></span>';
    li.firstChild.textContent = where + track;
    li.lastChild.textContent = w.text + call;
    if (w.line > 0) {
      li.classList.add('clickable');
      li.title = 'Move the cursor here';
      li.addEventListener('click', () => moveCursor(w.line, w.column));
    }
    list.append(li);
  }
}

// The engine's notes ([track, start, end, note, line, column, endLine, endColumn]) with
// their text as editor ranges.
function notesOf(result) {
  return (result.notes || []).map(([track, start, end, note, line, column, endLine, endColumn]) => {
    const from = offsetOf(line, column);
    const to = Math.max(from, offsetOf(endLine, endColumn));
    return {track, start, end, note, from, to};
  });
}

// Solo and mute, by track number from 1, as the program's --solo and --mute take them.
const mix = {solo: new Set(), mute: new Set(), tracks: 0};
const trackList = (set) => [...set].filter((t) => t <= mix.tracks).sort((a, b) => a - b).join(',');
const mixOptions = () => ({solo: trackList(mix.solo), mute: trackList(mix.mute)});

function showMix(tracks) {
  if (tracks === mix.tracks) return;
  mix.tracks = tracks;
  const list = $('mix');
  list.replaceChildren();
  for (let t = 1; t <= tracks; t++) {
    const li = document.createElement('li');
    li.innerHTML = `<span>Track ${t}</span><button class="mute" title="Mute">M</button><button class="solo" title="Solo">S</button>`;
    const toggle = (set, button) => {
      if (set.has(t)) set.delete(t); else set.add(t);
      button.classList.toggle('on', set.has(t));
      mixChanged();
    };
    const [mute, solo] = li.querySelectorAll('button');
    mute.classList.toggle('on', mix.mute.has(t));
    solo.classList.toggle('on', mix.solo.has(t));
    mute.addEventListener('click', () => toggle(mix.mute, mute));
    solo.addEventListener('click', () => toggle(mix.solo, solo));
    list.append(li);
  }
}

// A new mix is a new render: playback goes on from where it is.
function mixChanged() {
  state.piece = null;
  if (state.playing) play(player.position() ?? 0);
}

function showCompiled(result) {
  showMix(result.tracks);
  state.totalMs = result.totalMs;
  state.notes = notesOf(result).sort((a, b) => a.start - b.start);
  state.longestNote = state.notes.reduce((m, n) => Math.max(m, n.end - n.start), 0);
  showWarnings(result.warnings);
  trackView.show(state.notes, Array.from({length: result.tracks}, (_, i) => i + 1), result.totalMs / 1000);
  $('position').max = String(result.totalMs);
  $('time').textContent = `0:00.0 / ${formatTime(result.totalMs / 1000)}`;
  if (result.title) document.title = `${result.title} · Orvello`;
}

// Compiles only (warnings, notes, length) a moment after typing stops.
let compileTimer = null;
function textChanged() {
  state.piece = null;
  clearTimeout(compileTimer);
  compileTimer = setTimeout(() => {
    if (state.playing) return;
    engine.render(text(), {maxFrames: 0, background: true}).then(showCompiled, () => {});
  }, 400);
}

async function renderWhole(t, events) {
  const options = mixOptions();
  const result = await engine.render(t, {events, ...options});
  state.stats.lastRenderMs = result.renderMs;
  return {...result, text: t, ...options};
}

const sameRender = (piece) => piece && piece.text === text() &&
  piece.solo === mixOptions().solo && piece.mute === mixOptions().mute;

async function play(fromSeconds = 0) {
  clearTimeout(compileTimer);
  await player.ready();
  player.begin(fromSeconds);
  state.playing = true;
  $('play').disabled = true;
  status('Rendering…');
  const t = text();
  const token = ++state.renderToken;
  state.rendering = true;
  try {
    const piece = await renderWhole(t, (msg) => {
      if (msg.type === 'compiled') showCompiled(msg);
      else if (msg.type === 'chunk') {
        player.push(msg.pcm, msg.frames);
        if (state.stats.firstSoundMs === null && player.firstSound !== null) state.stats.firstSoundMs = player.firstSound;
      }
    });
    if (sameRender(piece)) state.piece = piece;
    status(`Rendered in ${(piece.renderMs / 1000).toFixed(2)} s`);
  } catch (e) {
    if (e.message !== 'cancelled') status(`Render failed: ${e.message}`);
  } finally {
    if (token === state.renderToken) state.rendering = false;
  }
}

function stop() {
  engine.cancel();
  player.stop();
  state.playing = false;
  $('play').disabled = false;
  showPosition(null);
}

// ---- Position, sounding notes -------------------------------------------------
// The notes that sound at a time: the notes are kept by start, so only those that began
// within the longest note's length before it are looked at.
function soundingAt(seconds) {
  const notes = state.notes;
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (notes[mid].start <= seconds) lo = mid + 1; else hi = mid;
  }
  const out = [];
  for (let i = lo - 1; i >= 0 && notes[i].start > seconds - state.longestNote; i--) {
    if (seconds < notes[i].end) out.push(notes[i]);
  }
  return out;
}

let lastSounding = '';
function showPosition(seconds) {
  const bar = $('position');
  if (seconds === null) {
    trackView.setPosition(null, new Set());
    view.dispatch({effects: setSounding.of(Decoration.none)});
    lastSounding = '';
    return;
  }
  if (!bar.matches(':active')) bar.value = String(Math.round(seconds * 1000));
  $('time').textContent = `${formatTime(seconds)} / ${formatTime(state.totalMs / 1000)}`;
  const sounding = new Set(soundingAt(seconds));
  trackView.setPosition(seconds, sounding);
  const key = [...sounding].map((n) => n.from).join(',');
  if (key !== lastSounding) {
    lastSounding = key;
    const marks = [...sounding].filter((n) => n.to > n.from).sort((a, b) => a.from - b.from)
      .map((n) => soundingMark.range(n.from, n.to));
    view.dispatch({effects: setSounding.of(Decoration.set(marks, true))});
  }
}

function tick() {
  if (state.playing) {
    const p = player.position();
    if (p !== null) showPosition(p);
    if (p !== null && p * 1000 >= state.totalMs + 1000 && state.piece) stop();
  }
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);

$('position').addEventListener('input', (e) => {
  if (state.playing) player.seek(Number(e.target.value) / 1000);
});

// ---- Track view ---------------------------------------------------------------
const trackView = new TrackView($('tracks'), (note) => {
  view.dispatch({selection: {anchor: note.from, head: note.to}, scrollIntoView: true});
  view.focus();
});

// ---- Files, examples, share ---------------------------------------------------
function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function baseName() {
  const title = (state.piece && state.piece.title) || '';
  return title.replace(/[^\p{L}\p{N}_-]+/gu, '_').replace(/^_+|_+$/g, '') || 'piece';
}

// The whole render of the editor's text (and mix), reusing the last one when it still holds.
async function wholePiece() {
  let piece = state.piece;
  if (!sameRender(piece)) {
    status('Rendering…');
    piece = await renderWhole(text(), () => {});
    showCompiled(piece);
    state.piece = piece;
  }
  return piece;
}

async function downloadWav() {
  const piece = await wholePiece();
  download(piece.wav, `${baseName()}.wav`, 'audio/wav');
  status(`WAV: ${piece.wav.length} bytes`);
}

// FLAC files are encoded in a worker of their own, one request at a time in order.
let flacWorker = null;
let flacRequests = 0;
function encodeFlac(wav, tags = {}) {
  flacWorker ??= new Worker('flacworker.js');
  const id = ++flacRequests;
  return new Promise((resolve, reject) => {
    const answer = ({data}) => {
      if (data.id !== id) return;
      flacWorker.removeEventListener('message', answer);
      if (data.error) reject(new Error(data.error));
      else resolve(data.flac);
    };
    flacWorker.addEventListener('message', answer);
    flacWorker.postMessage({id, wav, tags});
  });
}

async function downloadFlac() {
  const piece = await wholePiece();
  status('Encoding FLAC…');
  const bytes = await encodeFlac(piece.wav, {title: piece.title, artist: piece.artist, comment: piece.comment});
  download(bytes, `${baseName()}.flac`, 'audio/flac');
  status(`FLAC: ${bytes.length} bytes`);
}

const menu = $('examples');
for (const e of examples) {
  const o = document.createElement('option');
  o.value = e.name;
  o.textContent = e.name;
  menu.append(o);
}
menu.addEventListener('change', () => {
  const e = examples.find((x) => x.name === menu.value);
  if (e) {
    stop();
    setText(e.text);
  }
  menu.value = '';
});

$('open').addEventListener('click', () => $('file').click());
$('file').addEventListener('change', async (e) => {
  const f = e.target.files[0];
  if (!f) return;
  stop();
  setText(await f.text());
  e.target.value = '';
});
$('save').addEventListener('click', () => download(new TextEncoder().encode(text()), `${baseName()}.orv`, 'text/plain'));
$('wav').addEventListener('click', () => downloadWav().catch((e) => status(`Render failed: ${e.message}`)));
$('flac').addEventListener('click', () => downloadFlac().catch((e) => status(`FLAC failed: ${e.message}`)));
$('play').addEventListener('click', () => play());
$('mix-reset').addEventListener('click', () => {
  mix.solo.clear();
  mix.mute.clear();
  for (const b of document.querySelectorAll('#mix button')) b.classList.remove('on');
  mixChanged();
});
$('stop').addEventListener('click', () => stop());

async function shareLink(t) {
  return location.origin + location.pathname + await encodePiece(t);
}
$('share').addEventListener('click', async () => {
  const link = await shareLink(text());
  history.replaceState(null, '', link);
  try {
    await navigator.clipboard.writeText(link);
    status('Link copied');
  } catch {
    status('Link in the address bar');
  }
});

async function loadFragment() {
  const piece = await decodePiece(location.hash);
  if (piece !== null) {
    stop();
    setText(piece);
  } else if (location.hash.startsWith('#piece=')) {
    status('The link holds no readable piece');
  }
}
window.addEventListener('hashchange', loadFragment);

// ---- Automation API -----------------------------------------------------------
window.orvello = {
  async render(t) {
    const r = await apiEngine.render(t);
    return {wav: r.wav, warnings: r.warnings, totalMs: r.totalMs};
  },
  flac: (wav, options) => encodeFlac(wav, options),
  text,
  setText,
  shareLink,
  // For tests and measurements: what plays and when it began.
  playback: () => ({
    playing: state.playing,
    rendering: state.rendering,
    contextTime: player.context ? player.context.currentTime : null,
    contextState: player.context ? player.context.state : null,
    position: player.position(),
    firstSoundMs: state.stats.firstSoundMs,
  }),
  cursor,
  // The notes of the last compile, each with its text's range in the editor and its bar in the
  // track view (canvas pixels).
  notes: () => state.notes.map((n) => ({track: n.track, start: n.start, end: n.end, note: n.note,
    text: view.state.doc.sliceString(n.from, n.to), box: trackView.box(n)})),
  selection: () => view.state.doc.sliceString(view.state.selection.main.from, view.state.selection.main.to),
  sounding: () => [...document.querySelectorAll('.cm-sounding')].map((e) => e.textContent),
  ready: null,
};

window.orvello.ready = loadFragment().then(() => {
  textChanged();
  status('Ready');
  document.body.dataset.ready = 'true';
});
