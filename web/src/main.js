// The playground page: editor, player, warnings, examples, files, share links, track view,
// kept work, and the window.orvello automation API.

import {undo} from '@codemirror/commands';
import {createEditor} from './editor.js';
import {Player, SAMPLE_RATE} from './player.js';
import {RenderClient} from './renderclient.js';
import {decodePiece, encodePiece} from './share.js';
import {formatTime} from './time.js';
import {TrackView} from './trackview.js';
import {LANGUAGES, browserLanguage, message, showList} from './warnings.js';

/* global ORVELLO_EXAMPLES */
const examples = ORVELLO_EXAMPLES;
// The files that include lines may name: the examples, and each file opened in the page.
const pageFiles = new Map(examples.map((e) => [e.name, e.text]));
const includable = () => [...pageFiles];
const $ = (id) => document.getElementById(id);

// What the page keeps in the browser between visits.
const KEPT_TEXT = 'orvello.text';
const KEPT_LANG = 'orvello.lang';
// set says whether the browser kept it (it may refuse: storage full or turned off).
const kept = {
  get: (key) => { try { return localStorage.getItem(key); } catch { return null; } },
  set: (key, value) => {
    try {
      localStorage.setItem(key, value);
      return true;
    } catch {
      return false;
    }
  },
};

// Short names of the sound forms (@0 .. @14) for the lanes.
const FORM_NAMES = ['sine', 'saw', 'triangle', 'pulse', 'noise', 'FC pulse', 'FC triangle', 'FC noise',
  'FC short noise', 'DPCM', 'GB wave', 'GB noise', 'GB short noise', 'wave', 'FM'];

const state = {
  compiled: null,  // the last compile: {totalMs, warnings, notes, tracks, sounds, bars, title, ...}
  piece: null,  // the last complete render of the text and mix: {text, solo, mute, wav, level, ...}
  notes: [],
  playing: false,
  rendering: false,
  looping: false,  // the Loop switch
  region: null,  // the loop region dragged along the track view, {start, end} in seconds
  selectionPlayed: null,  // the selection playing, {start, end} in seconds (see stopsAt)
  at: 0,  // seconds: where playback is, or where the next Play starts
  renderToken: 0,
  // The text last opened, loaded from a link or an example, or saved: text that differs
  // from it (and from every example) is the user's unsaved work.
  settled: null,
  lang: kept.get(KEPT_LANG) in LANGUAGES ? kept.get(KEPT_LANG) : browserLanguage(),
  stats: {firstSoundMs: null, lastRenderMs: null},
};

// ---- Editor -------------------------------------------------------------------
const editor = createEditor({
  parent: $('editor'),
  doc: kept.get(KEPT_TEXT) ?? examples.find((e) => e.name === 'hello.orv')?.text ?? '',
  keys: [
    {key: 'Mod-Enter', run: () => (play(), true)},
    {key: 'Shift-Mod-Enter', run: () => (playFromCursor(), true)},
    {key: 'Escape', run: () => (state.playing ? (stop(), true) : false)},
  ],
  onChange: () => textChanged(),
  onCursor: () => cursorMoved(),
});
const text = () => editor.text();
const isUnsaved = (t) => t.trim() !== '' && t !== state.settled && !examples.some((e) => e.text === t);

// A new text (not an edit of this one) plays from its start.
function setText(t) {
  stop();
  showTime(0);
  editor.setText(t);
}

// Replaces the text with what came from elsewhere; unsaved work can be had back with Undo.
function replaceText(t, what) {
  const before = text();
  if (before === t) return;
  setText(t);
  state.settled = t;
  if (isUnsaved(before)) notice(`${what} replaced your text.`, {undoable: true});
}

// ---- Status, notices ------------------------------------------------------------
function status(message) {
  $('status').textContent = message;
}

// A notice stays until closed (or the next one); with undoable it offers Undo.
function notice(message, {undoable = false} = {}) {
  $('notice-text').textContent = message;
  $('notice-undo').hidden = !undoable;
  $('notice').hidden = false;
}
$('notice-close').addEventListener('click', () => { $('notice').hidden = true; });
$('notice-undo').addEventListener('click', () => {
  undo(editor.view);
  $('notice').hidden = true;
  editor.view.focus();
});

function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

// ---- Warnings -------------------------------------------------------------------
const langMenu = $('lang');
for (const [code, name] of Object.entries(LANGUAGES)) langMenu.add(new Option(name, code, false, code === state.lang));
langMenu.addEventListener('change', () => {
  state.lang = langMenu.value;
  kept.set(KEPT_LANG, state.lang);
  if (state.compiled) showWarnings(state.compiled.warnings);
});

// The list is made again only when the warnings change, so that a compile after a new mix
// leaves the focus where it was.
let shownWarnings = '';
function showWarnings(warnings) {
  const more = state.compiled ? state.compiled.warningsNotStored : 0;
  $('warnings-count').textContent = warnings.length ? `(${warnings.length + more})` : '';
  const key = JSON.stringify([state.lang, warnings]);
  if (key !== shownWarnings) {
    shownWarnings = key;
    // A click selects the warning's text, the cursor at its start.
    showList($('warnings'), warnings, state.lang, (w) => {
      const {from, to} = warningRange(w);
      editor.select(to, from);
    });
  }
  editor.showDiagnostics(warnings.filter((w) => w.line > 0)
    .map((w) => ({...warningRange(w), message: message(w, state.lang)})));
}

// A warning's text in the editor: from its place to the place after it (at least its first
// character). A warning in an included file marks the include line in the text that took it in.
function warningRange(w) {
  const sites = w.includedFrom;
  if (sites.length) {
    const {line, column} = sites[sites.length - 1];
    return {from: editor.offsetOf(line, column), to: Math.max(editor.offsetOf(line, Infinity), editor.offsetOf(line, column + 1))};
  }
  const from = editor.offsetOf(w.line, w.column);
  const end = w.endLine > 0 ? editor.offsetOf(w.endLine, w.endColumn) : from;
  return {from, to: Math.max(end, editor.offsetOf(w.line, w.column + 1))};
}

// ---- Compiling and rendering ----------------------------------------------------
const engine = new RenderClient('worker.js');
// The automation API renders beside whatever the page plays (in the same worker and engine).
const apiEngine = new RenderClient('worker.js');
const player = new Player();
// The audio output opens with the page (suspended until a gesture), so Play does not wait for it.
player.open();

// The engine's notes ([track, start, end, note, line, column, endLine, endColumn]) with
// their text as editor ranges.
function notesOf(result) {
  return (result.notes || []).map(([track, start, end, note, line, column, endLine, endColumn]) => {
    const from = editor.offsetOf(line, column);
    const to = Math.max(from, editor.offsetOf(endLine, endColumn));
    return {track, start, end, note, from, to};
  });
}

// Solo and mute, by track number from 1, as the program's --solo and --mute take them.
const mix = {solo: new Set(), mute: new Set(), tracks: 0};
const trackList = (set) => [...set].filter((t) => t <= mix.tracks).sort((a, b) => a - b).join(',');
const mixOptions = () => ({solo: trackList(mix.solo), mute: trackList(mix.mute)});
const inMix = (t) => (mix.solo.size ? mix.solo.has(t) : true) && !mix.mute.has(t);

function laneName(track, sound) {
  if (!sound) return `T${track}`;
  const [form, variant] = sound;
  return `T${track} ${FORM_NAMES[form] ?? ''} @${form}${variant ? `-${variant}` : ''}`;
}

function showMix(tracks) {
  if (tracks !== mix.tracks) {
    mix.tracks = tracks;
    const list = $('mix');
    list.replaceChildren();
    for (let t = 1; t <= tracks; t++) {
      const li = document.createElement('li');
      li.innerHTML = '<span></span><button type="button" class="mute">M</button><button type="button" class="solo">S</button>';
      li.firstChild.textContent = `Track ${t}`;
      const [mute, solo] = li.querySelectorAll('button');
      mute.setAttribute('aria-label', `Mute track ${t}`);
      solo.setAttribute('aria-label', `Solo track ${t}`);
      mute.title = 'Mute';
      solo.title = 'Solo';
      const toggle = (set) => {
        if (set.has(t)) set.delete(t); else set.add(t);
        mixChanged();
      };
      mute.addEventListener('click', () => toggle(mix.mute));
      solo.addEventListener('click', () => toggle(mix.solo));
      list.append(li);
    }
  }
  showMixState();
}

function showMixState() {
  [...$('mix').children].forEach((li, i) => {
    const t = i + 1;
    const [mute, solo] = li.querySelectorAll('button');
    mute.setAttribute('aria-pressed', String(mix.mute.has(t)));
    solo.setAttribute('aria-pressed', String(mix.solo.has(t)));
    li.classList.toggle('out', !inMix(t));
  });
  const tracks = Array.from({length: mix.tracks}, (_, i) => i + 1);
  trackView.setMuted(tracks.filter((t) => !inMix(t)));
}

// A new mix is a new render: playback goes on from where it is.
function mixChanged() {
  state.piece = null;
  showMixState();
  if (state.playing) play(player.position() ?? 0, {restart: true});
  else renderInBackground();
}

// Everything the page shows of a compile, at once: warnings, tracks, times.
function showCompiled(result) {
  state.compiled = result;
  showMix(result.tracks);
  state.notes = notesOf(result).sort((a, b) => a.start - b.start);
  showWarnings(result.warnings);
  const tracks = Array.from({length: result.tracks}, (_, i) => i + 1);
  trackView.show({notes: state.notes, tracks, duration: result.totalMs / 1000,
    names: new Map(tracks.map((t) => [t, laneName(t, (result.sounds || [])[t - 1])])),
    bars: (result.bars || []).map((ms) => ms / 1000), loop: result.loop || null});
  trackView.setRegion(state.region);
  showLoop();
  cursorMoved();
  $('position').max = String(result.totalMs);
  showTime(state.at);
  if (result.title) document.title = `${result.title} · Orvello`;
}

function showLevel(piece) {
  const level = $('level');
  level.textContent = piece ? piece.level : '';
  level.classList.toggle('clipping', Boolean(piece && /clipped/.test(piece.level)));
}

// With the Loop switch on, a piece with a loop renders two passes: the second follows a pass,
// so it loops without a seam (and its files mark it as their loop).
const passes = () => (state.looping ? 2 : 1);

async function renderWhole(t, events, options = {}) {
  const mixed = mixOptions();
  const loops = passes();
  const result = await engine.render(t, {events, ...mixed, files: includable(), loops, ...options});
  state.stats.lastRenderMs = result.renderMs;
  return {...result, text: t, ...mixed, loops};
}

const sameRender = (piece) => piece && piece.text === text() &&
  piece.solo === mixOptions().solo && piece.mute === mixOptions().mute && piece.loops === passes();

// Longer pieces are only compiled after an edit; Play and the downloads render them.
const BACKGROUND_RENDER_MS = 10 * 60 * 1000;

// After an edit or a new mix while stopped: the compile (warnings, tracks, times), then the
// whole render (the peak line; the downloads take it), each given up for any other render.
async function renderInBackground() {
  const t = text();
  try {
    const compiled = await engine.render(t, {maxFrames: 0, background: true, files: includable()});
    if (t !== text()) return;
    showCompiled(compiled);
    if (compiled.totalMs > BACKGROUND_RENDER_MS || sameRender(state.piece)) return;
    const piece = await renderWhole(t, () => {}, {background: true, chunks: false});
    if (sameRender(piece)) {
      state.piece = piece;
      showLevel(piece);
    }
  } catch {
    // Given up for another render, which shows its own result.
  }
}

// An edit: kept in the browser, compiled (or, while playing, played on from where it was) a
// moment after typing stops. A link in the address no longer names the text.
const EDIT_PAUSE_MS = 300;
let editTimer = null;
function textChanged() {
  if (location.hash.startsWith('#piece=')) history.replaceState(null, '', location.pathname + location.search);
  refresh();
}

function refresh() {
  state.piece = null;
  showLevel(null);
  clearTimeout(editTimer);
  editTimer = setTimeout(() => {
    keepText();
    if (state.playing) play(player.position() ?? 0, {restart: true, stopAt: stopsAt()});
    else renderInBackground();
  }, EDIT_PAUSE_MS);
}
addEventListener('pagehide', () => keepText());

// Keeps the text in the browser; where the browser refuses, says so (once until it works).
let keepFailed = false;
function keepText() {
  const ok = kept.set(KEPT_TEXT, text());
  if (!ok && !keepFailed) notice('The browser does not keep this text (its storage is full or turned off): use Save.');
  keepFailed = !ok;
}

// What the Loop switch plays again and again, in seconds: the region dragged along the track
// view, else the selection played, else the piece's second pass (it follows a pass), else the
// whole piece; null with the switch off.
function loopStretch() {
  if (!state.looping) return null;
  if (state.region) return state.region;
  if (state.selectionPlayed) return state.selectionPlayed;
  const loop = state.compiled && state.compiled.loop;
  if (loop) return {start: loop.start + loop.pass, end: loop.start + 2 * loop.pass};
  return {start: 0, end: totalSeconds()};
}

// Where playback stops: at the end of the selection playing, unless the Loop switch plays it
// again and again; null when no selection plays.
const stopsAt = () => (state.selectionPlayed && !state.looping ? state.selectionPlayed.end : null);

function showLoop() {
  $('loop').setAttribute('aria-pressed', String(state.looping));
  player.setLoop(loopStretch());
}

// The switch: a piece with a loop plays again from where it is, with its passes; the rest goes
// on playing, now looping or not.
function loopChanged() {
  state.looping = !state.looping;
  state.piece = null;
  showLoop();
  if (state.playing && state.compiled && state.compiled.loop) play(player.position() ?? 0, {restart: true});
  else if (!state.playing) renderInBackground();
}

function regionChanged(region) {
  state.region = region;
  showLoop();
}

// Plays from fromSeconds (the position bar's place by default); while playing only a restart
// (an edit, a new mix) or a given time starts again. stopAt ends playback there (a selection);
// with the Loop switch on, the selection plays again and again instead.
async function play(fromSeconds = null, {restart = false, stopAt = null} = {}) {
  if (state.playing && !restart && fromSeconds === null) return;
  // What plays is the text now: the edit's own render is not needed, its keeping is.
  clearTimeout(editTimer);
  keepText();
  const from = fromSeconds ?? state.at;
  await player.ready();
  player.begin(from);
  state.playing = true;
  state.selectionPlayed = stopAt === null ? null : {start: from, end: stopAt};
  showLoop();
  document.body.classList.add('playing');
  status('Rendering…');
  const t = text();
  const token = ++state.renderToken;
  state.rendering = true;
  try {
    const piece = await renderWhole(t, (msg) => {
      // The compile says where the piece's loop is, before its first chunk comes.
      if (msg.type === 'compiled') showCompiled(msg);
      else if (msg.type === 'chunk') {
        player.push(msg.pcm, msg.frames);
        if (state.stats.firstSoundMs === null && player.firstSound !== null) state.stats.firstSoundMs = player.firstSound;
      }
    });
    if (sameRender(piece)) {
      state.piece = piece;
      showLevel(piece);
    }
    status(`Rendered in ${(piece.renderMs / 1000).toFixed(2)} s`);
  } catch (e) {
    if (e.message !== 'cancelled') status(`Render failed: ${e.message}`);
  } finally {
    if (token === state.renderToken) state.rendering = false;
  }
}

// Stops; the position stays where playback was, for the next Play.
function stop() {
  if (!state.playing) return;
  const at = player.position();
  engine.cancel();
  player.stop();
  state.playing = false;
  state.rendering = false;
  state.selectionPlayed = null;
  document.body.classList.remove('playing');
  showPosition(null);
  showTime(Math.min(at ?? 0, totalSeconds()));
}

// ---- Play from the cursor or the selection --------------------------------------
// The notes whose text lies in [from, to), or holds (or touches) the place from when the two
// are one.
function notesIn(from, to) {
  if (to > from) return state.notes.filter((n) => n.from < to && n.to > from);
  return state.notes.filter((n) => n.from <= from && from <= n.to && n.to > n.from);
}

// The notes at the cursor, else those of the first note written after it, else of the last
// one before it.
function notesNear(at) {
  const found = notesIn(at, at);
  if (found.length) return found;
  let after = null;
  let before = null;
  for (const n of state.notes) {
    if (n.from >= at && (!after || n.from < after.from)) after = n;
    if (n.to <= at && (!before || n.to > before.to)) before = n;
  }
  const place = after ?? before;
  return place ? state.notes.filter((n) => n.from === place.from) : [];
}

const earliest = (notes) => notes.reduce((m, n) => Math.min(m, n.start), Infinity);

function playFromCursor() {
  const {from, to, head} = editor.selection();
  if (to > from) {
    // The selection: from the first of its notes to the end of the last.
    const notes = notesIn(from, to);
    if (!notes.length) return status('No notes in the selection');
    play(earliest(notes), {restart: true, stopAt: notes.reduce((m, n) => Math.max(m, n.end), 0)});
  } else {
    // A text played many times (a repeat, a macro) starts at its first time.
    const notes = notesNear(head);
    play(notes.length ? earliest(notes) : 0, {restart: true});
  }
}

function cursorMoved() {
  const {from, to} = editor.selection();
  trackView.setSelected(notesIn(from, to));
}

// ---- Position, sounding notes -----------------------------------------------------
const totalSeconds = () => (state.compiled ? state.compiled.totalMs / 1000 : 0);

function showTime(seconds) {
  const bar = $('position');
  const at = Math.min(Math.max(seconds, 0), totalSeconds());
  state.at = at;
  if (!bar.matches(':active')) bar.value = String(Math.round(at * 1000));
  const label = `${formatTime(at)} / ${formatTime(totalSeconds())}`;
  $('time').textContent = label;
  bar.setAttribute('aria-valuetext', label);
}

// The notes that sound at a time.
const soundingAt = (seconds) => trackView.between(seconds, seconds).filter((n) => n.start <= seconds && seconds < n.end);

let lastSounding = '';
function showPosition(seconds) {
  if (seconds === null) {
    trackView.setPosition(null, new Set());
    editor.markSounding([]);
    lastSounding = '';
    return;
  }
  showTime(seconds);
  const sounding = new Set(soundingAt(seconds));
  trackView.setPosition(Math.min(seconds, totalSeconds()), sounding);
  const key = [...sounding].map((n) => n.from).join(',');
  if (key !== lastSounding) {
    lastSounding = key;
    editor.markSounding([...sounding]);
  }
}

function tick() {
  if (state.playing) {
    const p = player.position();
    if (p !== null) showPosition(p);
    const end = stopsAt();
    if (p !== null && end !== null && p >= end) {
      stop();
    } else if (p !== null && !state.rendering && p >= player.frames / SAMPLE_RATE) {
      // The end of the piece: the next Play starts from its beginning.
      stop();
      showTime(0);
    }
  }
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);

$('position').addEventListener('input', (e) => {
  const seconds = Number(e.target.value) / 1000;
  if (state.playing) player.seek(seconds);
  showTime(seconds);
});

// ---- Track view -------------------------------------------------------------------
const trackView = new TrackView({
  scroller: $('tracks-scroller'), canvas: $('tracks'), spacer: $('tracks-spacer'),
  onNote: (note) => editor.select(note.from, note.to, document.activeElement !== $('tracks')),
  onRegion: (region) => regionChanged(region),
});
$('zoom-in').addEventListener('click', () => trackView.zoom(2));
$('zoom-out').addEventListener('click', () => trackView.zoom(0.5));

// ---- Files, examples, share ---------------------------------------------------------
function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The file name for the piece's title, and for what the mix holds (Hello.solo-2.wav).
function fileName(piece, extension) {
  const title = (piece && piece.title) || (state.compiled && state.compiled.title) || '';
  const base = title.replace(/[^\p{L}\p{N}_-]+/gu, '_').replace(/^_+|_+$/g, '') || 'piece';
  // Two passes of a loop (the Loop switch), which the file marks as its loop.
  const loops = piece && piece.marked && piece.loops > 1 ? [`loops-${piece.loops}`] : [];
  const mixed = piece ? [piece.solo && `solo-${piece.solo}`, piece.mute && `mute-${piece.mute}`, ...loops].filter(Boolean) : [];
  return [base, ...mixed, extension].join('.');
}

// The whole render of the editor's text (and mix), reusing the last one when it still holds.
async function wholePiece() {
  let piece = state.piece;
  if (!sameRender(piece)) {
    status('Rendering…');
    piece = await renderWhole(text(), () => {}, {chunks: false});
    showCompiled(piece);
    state.piece = piece;
    showLevel(piece);
  }
  return piece;
}

async function downloadWav() {
  const piece = await wholePiece();
  const name = fileName(piece, 'wav');
  download(piece.wav, name, 'audio/wav');
  status(`${name}: ${formatSize(piece.wav.length)}`);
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
  const name = fileName(piece, 'flac');
  download(bytes, name, 'audio/flac');
  status(`${name}: ${formatSize(bytes.length)}`);
}

const menu = $('examples');
for (const e of examples) menu.add(new Option(e.name, e.name));
menu.addEventListener('change', () => {
  const e = examples.find((x) => x.name === menu.value);
  menu.value = '';
  if (e) replaceText(e.text, `The example ${e.name}`);
});

$('open').addEventListener('click', () => $('file').click());
$('file').addEventListener('change', async (e) => {
  const f = e.target.files[0];
  if (!f) return;
  const opened = await f.text();
  pageFiles.set(f.name, opened);
  replaceText(opened, `The file ${f.name}`);
  e.target.value = '';
});
$('save').addEventListener('click', () => {
  download(new TextEncoder().encode(text()), fileName(null, 'orv'), 'text/plain');
  state.settled = text();
});
$('wav').addEventListener('click', () => downloadWav().catch((e) => status(`Render failed: ${e.message}`)));
$('flac').addEventListener('click', () => downloadFlac().catch((e) => status(`FLAC failed: ${e.message}`)));
$('play').addEventListener('click', () => play());
$('play-cursor').addEventListener('click', () => playFromCursor());
$('stop').addEventListener('click', () => stop());
$('loop').addEventListener('click', () => loopChanged());
$('mix-reset').addEventListener('click', () => {
  mix.solo.clear();
  mix.mute.clear();
  mixChanged();
});
$('more').addEventListener('click', () => {
  const open = $('more').getAttribute('aria-expanded') !== 'true';
  $('more').setAttribute('aria-expanded', String(open));
  document.body.classList.toggle('menu-open', open);
});

// The shortcuts work wherever the focus is (the editor has them too, before its own keys).
document.addEventListener('keydown', (e) => {
  if (e.defaultPrevented) return;
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    if (e.shiftKey) playFromCursor(); else play();
  } else if (e.key === 'Escape' && state.playing) {
    e.preventDefault();
    stop();
  }
});

async function shareLink(t) {
  return location.origin + location.pathname + await encodePiece(t);
}
$('share').addEventListener('click', async () => {
  const t = text();
  const link = await shareLink(t);
  if (text() !== t) return;
  history.replaceState(null, '', link);
  state.settled = t;
  try {
    await navigator.clipboard.writeText(link);
    status('Link copied');
  } catch {
    status('Link in the address bar');
  }
});

async function loadFragment() {
  if (!location.hash.startsWith('#piece=')) return;
  const piece = await decodePiece(location.hash);
  if (piece === null) {
    notice('This link holds no readable piece (it may have been cut short); the text is unchanged.');
    return;
  }
  const link = location.href;
  replaceText(piece, 'The piece in the link');
  // The text now is the link's: the address keeps naming it.
  history.replaceState(null, '', link);
}
addEventListener('hashchange', loadFragment);

// Offline once loaded: the service worker keeps the site. A new version takes over at once
// (this page's own files stay as loaded): a reload brings it in.
if ('serviceWorker' in navigator) {
  const updating = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (updating) notice('A new version of the playground is ready: reload the page to use it (your text is kept).');
  });
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

// ---- Automation API -------------------------------------------------------------------
window.orvello = {
  async render(t) {
    const r = await apiEngine.render(t, {chunks: false, files: includable()});
    // The warnings in the form this API gives them.
    const warnings = r.warnings.map((w) => ({line: w.line, column: w.column, track: w.track ?? -1,
      text: w.message.en, ja: w.message.ja}));
    return {wav: r.wav, warnings, totalMs: r.totalMs, level: r.level, engine: r.engine};
  },
  flac: (wav, tags) => encodeFlac(wav, tags),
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
  cursor: () => editor.cursor(),
  // The notes of the last compile, each with its text's range in the editor and its bar in the
  // track view (canvas pixels), and whether it is marked as chosen there.
  notes: () => state.notes.map((n) => ({track: n.track, start: n.start, end: n.end, note: n.note,
    text: editor.slice(n.from, n.to), box: trackView.box(n), selected: trackView.selected.has(n)})),
  selection: () => {
    const {from, to} = editor.selection();
    return editor.slice(from, to);
  },
  sounding: () => [...document.querySelectorAll('.cm-sounding')].map((e) => e.textContent),
  // The Loop switch, the loop region and what the player plays again and again (frames).
  loop: () => ({looping: state.looping, region: state.region, playing: player.loop,
    piece: state.compiled ? state.compiled.loop : null}),
  // What the track view shows: each bar's start (seconds), the lanes' names, its scale
  // (pixels per second) and the x of time 0 (canvas pixels; a time t is at origin + t * scale).
  trackView: () => ({bars: trackView.bars, names: trackView.tracks.map((t) => trackView.names.get(t)),
    scale: trackView.scale(), origin: trackView.xOf(0)}),
  ready: null,
};

window.orvello.ready = loadFragment().then(() => {
  refresh();
  status('Ready');
  document.body.dataset.ready = 'true';
});
