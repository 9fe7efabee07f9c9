// The track view: a ruler in bars and seconds, one lane per track named for its first sound,
// its notes as bars along time (pitch as height), the piece's loop and a loop region, the play
// position as a line; zoom and scroll along time; a click on a bar, or the arrow keys, choose
// a note; a drag along the ruler, or [ and ] at the chosen note, make the loop region.

import {formatTime} from './time.js';

const RULER_HEIGHT = 30;
const LANE_HEIGHT = 48;
const LANE_GAP = 6;
const LABEL_WIDTH = 112;
const RIGHT_MARGIN = 8;
const MAX_PIXELS_PER_SECOND = 4000;
// Seconds between the ruler's time marks: the first that leaves room for a label.
const TIME_STEPS = [0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600];

export class TrackView {
  // scroller: the element that scrolls along time; canvas inside it stays in view (sticky);
  // spacer: an element whose width makes the scroll range. onNote(note) when a note is chosen;
  // onRegion({start, end} or null) when the loop region is made or cleared.
  constructor({scroller, canvas, spacer, onNote, onRegion}) {
    this.scroller = scroller;
    this.canvas = canvas;
    this.spacer = spacer;
    this.onNote = onNote;
    this.onRegion = onRegion;
    this.loop = null;  // the piece's loop: {start, pass} in seconds
    this.region = null;  // the loop region: {start, end} in seconds
    this.drag = null;  // the ruler's drag: {x, from}
    this.notes = [];
    this.tracks = [];
    this.names = new Map();
    this.bars = [];
    this.duration = 1;
    this.pixelsPerSecond = null;  // null: the whole piece fits
    this.position = null;
    this.sounding = new Set();
    this.selected = new Set();
    this.chosen = null;  // the note the arrow keys go on from (one of the selected)
    this.muted = new Set();
    this.longest = 0;
    canvas.addEventListener('click', (e) => {
      if (e.offsetY < RULER_HEIGHT) return;
      const note = this.noteAt(e.offsetX, e.offsetY);
      if (note) this.choose(note);
    });
    // Along the ruler a drag makes the loop region; a click there clears it.
    canvas.addEventListener('pointerdown', (e) => {
      if (e.offsetY >= RULER_HEIGHT || e.offsetX < LABEL_WIDTH) return;
      canvas.setPointerCapture(e.pointerId);
      this.drag = {x: e.offsetX, from: this.timeAt(e.offsetX)};
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!this.drag || Math.abs(e.offsetX - this.drag.x) < 3) return;
      const to = this.timeAt(e.offsetX);
      this.setRegion({start: Math.min(this.drag.from, to), end: Math.max(this.drag.from, to)});
    });
    canvas.addEventListener('pointerup', (e) => {
      if (!this.drag) return;
      const moved = Math.abs(e.offsetX - this.drag.x) >= 3;
      this.drag = null;
      if (!moved) this.setRegion(null);
      this.onRegion(this.region);
    });
    canvas.addEventListener('keydown', (e) => this.key(e));
    scroller.addEventListener('scroll', () => this.draw());
    scroller.addEventListener('wheel', (e) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      this.zoom(e.deltaY < 0 ? 1.25 : 0.8, e.clientX - canvas.getBoundingClientRect().left);
    }, {passive: false});
    new ResizeObserver(() => this.draw()).observe(scroller);
  }

  // notes: [{track, start, end, note}] in order of start, times in seconds; tracks: the
  // track numbers; names: a Map of track number to lane name; bars: each bar's start in
  // seconds; duration: the playing time; loop: the piece's loop ({start, pass}) or null.
  show({notes, tracks, names, bars, duration, loop = null}) {
    this.notes = notes;
    this.loop = loop;
    this.tracks = tracks;
    this.names = names;
    this.bars = bars;
    this.duration = Math.max(duration, 0.001);
    this.longest = notes.reduce((m, n) => Math.max(m, n.end - n.start), 0);
    this.range = new Map();
    for (const n of notes) {
      const r = this.range.get(n.track) || {low: n.note, high: n.note};
      r.low = Math.min(r.low, n.note);
      r.high = Math.max(r.high, n.note);
      this.range.set(n.track, r);
    }
    this.selected = new Set();
    this.chosen = null;
    this.background = null;
    this.draw();
  }

  setPosition(seconds, sounding) {
    this.position = seconds;
    this.sounding = sounding;
    if (seconds !== null) this.follow(seconds);
    this.draw();
  }

  // The notes marked as selected (those of the text at the editor's cursor).
  setSelected(notes) {
    if (notes.length === this.selected.size && notes.every((n) => this.selected.has(n))) return;
    this.selected = new Set(notes);
    if (!this.selected.has(this.chosen)) this.chosen = notes[0] ?? null;
    this.background = null;
    this.draw();
  }

  // The loop region, {start, end} in seconds within the piece, or null.
  setRegion(region) {
    const r = region && region.end > region.start
      ? {start: Math.max(0, region.start), end: Math.min(region.end, this.duration)} : null;
    this.region = r && r.end > r.start ? r : null;
    this.draw();
  }

  // The time at x (canvas pixels), within the piece.
  timeAt(x) {
    return Math.min(Math.max((x - LABEL_WIDTH + this.scroller.scrollLeft) / this.scale(), 0), this.duration);
  }

  // Track numbers left out of the mix: their lanes are dimmed.
  setMuted(tracks) {
    this.muted = new Set(tracks);
    this.background = null;
    this.draw();
  }

  fitScale() {
    return (this.scroller.clientWidth - LABEL_WIDTH - RIGHT_MARGIN) / this.duration;
  }

  // Pixels per second; above 0 even where the view has no room.
  scale() {
    return Math.max(this.pixelsPerSecond ?? 0, this.fitScale(), 1e-3);
  }

  // Zooms by factor around x (canvas pixels; the middle of the lanes by default).
  zoom(factor, x = (this.scroller.clientWidth + LABEL_WIDTH) / 2) {
    const before = this.scale();
    const at = (this.scroller.scrollLeft + Math.max(x, LABEL_WIDTH) - LABEL_WIDTH) / before;
    const scale = Math.min(MAX_PIXELS_PER_SECOND, Math.max(this.fitScale(), before * factor));
    this.pixelsPerSecond = scale <= this.fitScale() ? null : scale;
    this.resize();
    this.scroller.scrollLeft = at * this.scale() - (Math.max(x, LABEL_WIDTH) - LABEL_WIDTH);
    this.background = null;
    this.draw();
  }

  resize() {
    const width = `${Math.ceil(LABEL_WIDTH + this.duration * this.scale() + RIGHT_MARGIN)}px`;
    if (this.spacer.style.width !== width) this.spacer.style.width = width;
  }

  // Keeps the play position in view while zoomed in.
  follow(seconds) {
    if (this.pixelsPerSecond === null) return;
    const x = seconds * this.scale();
    const left = this.scroller.scrollLeft;
    const width = this.scroller.clientWidth - LABEL_WIDTH;
    if (x < left || x > left + width - 20) this.scroller.scrollLeft = x - width / 4;
  }

  geometry() {
    const scale = this.scale();
    const scroll = this.scroller.scrollLeft;
    const lane = new Map(this.tracks.map((t, i) => [t, i]));
    const rect = (n) => {
      const i = lane.get(n.track) ?? 0;
      const r = this.range.get(n.track) || {low: n.note, high: n.note};
      const steps = Math.max(r.high - r.low, 1);
      const barHeight = Math.max(3, Math.min(8, (LANE_HEIGHT - 6) / (steps + 1)));
      const y = RULER_HEIGHT + i * (LANE_HEIGHT + LANE_GAP) + 3 +
        ((r.high - n.note) / steps) * (LANE_HEIGHT - 6 - barHeight);
      const x = LABEL_WIDTH + n.start * scale - scroll;
      return {x, y, w: Math.max(2, (n.end - n.start) * scale), h: barHeight};
    };
    const height = RULER_HEIGHT + this.tracks.length * (LANE_HEIGHT + LANE_GAP);
    return {width: this.scroller.clientWidth, scale, scroll, rect, height};
  }

  // The x of a time, in canvas pixels.
  xOf(seconds) {
    return LABEL_WIDTH + seconds * this.scale() - this.scroller.scrollLeft;
  }

  // A note's bar in canvas pixels.
  box(note) {
    return this.geometry().rect(note);
  }

  // The notes that sound at some time between from and to: the notes are in order of start,
  // so only those that began within the longest note's length before from are looked at.
  between(from, to) {
    const notes = this.notes;
    let lo = 0;
    let hi = notes.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (notes[mid].start < from - this.longest) lo = mid + 1; else hi = mid;
    }
    const out = [];
    for (let i = lo; i < notes.length && notes[i].start <= to; i++) if (notes[i].end >= from) out.push(notes[i]);
    return out;
  }

  noteAt(x, y) {
    const g = this.geometry();
    const t = (x - LABEL_WIDTH + g.scroll) / g.scale;
    let best = null;
    for (const n of this.between(t - 4 / g.scale, t + 4 / g.scale)) {
      const r = g.rect(n);
      if (x >= r.x - 2 && x <= r.x + r.w + 2 && y >= r.y - 2 && y <= r.y + r.h + 2) best = n;
    }
    return best;
  }

  choose(note) {
    this.chosen = note;
    this.setSelected([note]);
    this.onNote(note);
  }

  // Left and Right choose the note before or after the chosen one, Up and Down the nearest
  // note of the lane above or below; + and - zoom; [ and ] start and end the loop region at
  // the chosen note, Delete clears it.
  key(e) {
    const current = this.chosen;
    let next = null;
    if ((e.key === '[' || e.key === ']') && current) {
      const region = this.region ?? {start: 0, end: this.duration};
      this.setRegion(e.key === '[' ? {start: current.start, end: Math.max(region.end, current.end)}
        : {start: Math.min(region.start, current.start), end: current.end});
      this.onRegion(this.region);
      e.preventDefault();
      return;
    }
    if (e.key === 'Delete' || e.key === 'Backspace') {
      if (!this.region) return;
      this.setRegion(null);
      this.onRegion(null);
      e.preventDefault();
      return;
    }
    if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
      const i = current ? this.notes.indexOf(current) : -1;
      next = this.notes[e.key === 'ArrowRight' ? i + 1 : (i < 0 ? this.notes.length : i) - 1];
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      const lane = this.tracks.indexOf(current ? current.track : this.tracks[0]) + (e.key === 'ArrowDown' ? 1 : -1);
      const track = this.tracks[lane];
      const at = current ? current.start : 0;
      for (const n of this.notes) {
        if (n.track === track && (!next || Math.abs(n.start - at) < Math.abs(next.start - at))) next = n;
      }
    } else if (e.key === '+' || e.key === '=') {
      this.zoom(2);
    } else if (e.key === '-') {
      this.zoom(0.5);
    } else {
      return;
    }
    e.preventDefault();
    if (next) {
      this.choose(next);
      this.follow(next.start);
    }
  }

  drawRuler(ctx, g, from, to) {
    ctx.fillStyle = '#1b2130';
    ctx.fillRect(0, 0, g.width, RULER_HEIGHT);
    ctx.font = '11px system-ui, sans-serif';
    ctx.textBaseline = 'middle';
    const x = (t) => LABEL_WIDTH + t * g.scale - g.scroll;
    // Bars above: every bar's line, a number where there is room.
    const every = Math.max(1, Math.ceil(28 / Math.max(g.scale * (this.bars[1] - this.bars[0] || 1), 1)));
    for (let i = 0; i < this.bars.length; i++) {
      const t = this.bars[i];
      if (t < from - 1 || t > to) continue;
      ctx.fillStyle = '#3a4660';
      ctx.fillRect(x(t), 0, 1, g.height);
      if (i % every === 0) {
        ctx.fillStyle = '#c6cfdf';
        ctx.fillText(String(i + 1), x(t) + 3, 8);
      }
    }
    // Seconds below.
    const step = TIME_STEPS.find((s) => s * g.scale >= 48) ?? TIME_STEPS[TIME_STEPS.length - 1];
    for (let k = Math.max(0, Math.floor(from / step)); k * step <= to; k++) {
      const t = k * step;
      ctx.fillStyle = '#8b96ad';
      ctx.fillRect(x(t), RULER_HEIGHT - 8, 1, 8);
      ctx.fillStyle = '#aab4c8';
      ctx.fillText(formatTime(t, {short: true}), x(t) + 3, 22);
    }
    // The piece's loop: its first pass along the ruler, named, from the marker's line.
    if (this.loop) {
      const a = x(this.loop.start);
      const b = x(this.loop.start + this.loop.pass);
      ctx.fillStyle = 'rgba(120, 220, 160, 0.25)';
      ctx.fillRect(a, 0, b - a, RULER_HEIGHT);
      ctx.fillStyle = '#78dca0';
      ctx.fillRect(a, 0, 2, g.height);
      ctx.fillRect(b - 1, 0, 1, RULER_HEIGHT);
      ctx.fillText('loop', a + 22, 8);
    }
    ctx.fillStyle = '#1b2130';
    ctx.fillRect(0, 0, LABEL_WIDTH, RULER_HEIGHT);
    ctx.fillStyle = '#aab4c8';
    ctx.fillText('bar', 6, 8);
    ctx.fillText('time', 6, 22);
  }

  // The ruler, the lanes and the visible notes are drawn once per piece, size, zoom, scroll,
  // mix and choice; each frame then copies them and draws only the sounding notes and the
  // position over them.
  drawBackground(g, height, ratio) {
    const key = `${g.width}x${height}@${ratio}:${g.scale}:${g.scroll}`;
    if (this.background && this.backgroundKey === key) return this.background;
    const canvas = this.background && this.background.width === Math.round(g.width * ratio) &&
      this.background.height === Math.round(height * ratio) ? this.background : document.createElement('canvas');
    canvas.width = Math.round(g.width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    // The times in view, within the piece.
    const from = Math.min(g.scroll / g.scale, this.duration);
    const to = Math.min((g.scroll + g.width - LABEL_WIDTH) / g.scale, this.duration);
    this.tracks.forEach((t, i) => {
      const top = RULER_HEIGHT + i * (LANE_HEIGHT + LANE_GAP);
      ctx.fillStyle = i % 2 ? '#1d2330' : '#222a39';
      ctx.fillRect(LABEL_WIDTH, top, g.width - LABEL_WIDTH, LANE_HEIGHT);
    });
    this.drawRuler(ctx, g, from, to);
    for (const n of this.between(from, to)) {
      const r = g.rect(n);
      ctx.fillStyle = this.muted.has(n.track) ? '#33506f' : '#5fa8ff';
      ctx.fillRect(r.x, r.y, r.w, r.h);
    }
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 2;
    for (const n of this.selected) {
      const r = g.rect(n);
      ctx.strokeRect(r.x - 1, r.y - 1, r.w + 2, r.h + 2);
    }
    ctx.font = '12px system-ui, sans-serif';
    ctx.textBaseline = 'middle';
    this.tracks.forEach((t, i) => {
      const top = RULER_HEIGHT + i * (LANE_HEIGHT + LANE_GAP);
      ctx.fillStyle = '#151a24';
      ctx.fillRect(0, top, LABEL_WIDTH, LANE_HEIGHT);
      ctx.fillStyle = this.muted.has(t) ? '#6c7891' : '#d8dee9';
      ctx.fillText(this.names.get(t) ?? `T${t}`, 4, top + LANE_HEIGHT / 2, LABEL_WIDTH - 8);
    });
    this.background = canvas;
    this.backgroundKey = key;
    return canvas;
  }

  draw() {
    const c = this.canvas;
    this.resize();
    const g = this.geometry();
    const ratio = window.devicePixelRatio || 1;
    const height = Math.max(g.height, RULER_HEIGHT + 60);
    c.style.width = `${g.width}px`;
    c.style.height = `${height}px`;
    const w = Math.round(g.width * ratio);
    const h = Math.round(height * ratio);
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
    }
    const ctx = c.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.drawImage(this.drawBackground(g, height, ratio), 0, 0);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.save();
    ctx.beginPath();
    ctx.rect(LABEL_WIDTH, 0, g.width - LABEL_WIDTH, height);
    ctx.clip();
    if (this.region) {
      const a = LABEL_WIDTH + this.region.start * g.scale - g.scroll;
      const w = (this.region.end - this.region.start) * g.scale;
      ctx.fillStyle = 'rgba(255, 209, 102, 0.18)';
      ctx.fillRect(a, 0, w, height);
      ctx.fillStyle = '#ffd166';
      ctx.fillRect(a, 0, 2, height);
      ctx.fillRect(a + w - 2, 0, 2, height);
    }
    ctx.fillStyle = '#ffd166';
    for (const n of this.sounding) {
      const r = g.rect(n);
      ctx.fillRect(r.x, r.y, r.w, r.h);
    }
    if (this.position !== null) {
      ctx.fillStyle = '#ff5c7a';
      ctx.fillRect(LABEL_WIDTH + this.position * g.scale - g.scroll, 0, 2, height);
    }
    ctx.restore();
  }
}
