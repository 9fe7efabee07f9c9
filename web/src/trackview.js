// The track view: one lane per track, its notes as bars along time (pitch as height),
// the play position as a line; a click on a bar reports its note.

const LANE_HEIGHT = 48;
const LANE_GAP = 6;
const LABEL_WIDTH = 34;

export class TrackView {
  constructor(canvas, onNote) {
    this.canvas = canvas;
    this.onNote = onNote;
    this.notes = [];
    this.tracks = [];
    this.duration = 1;
    this.position = null;
    this.sounding = new Set();
    canvas.addEventListener('click', (e) => {
      const note = this.noteAt(e.offsetX, e.offsetY);
      if (note) this.onNote(note);
    });
    new ResizeObserver(() => this.draw()).observe(canvas);
  }

  // notes: [{track, start, end, note}] with times in seconds; tracks: the track numbers to show.
  show(notes, tracks, duration) {
    this.notes = notes;
    this.tracks = tracks;
    this.duration = Math.max(duration, 0.001);
    this.background = null;
    this.draw();
  }

  setPosition(seconds, sounding) {
    this.position = seconds;
    this.sounding = sounding;
    this.draw();
  }

  geometry() {
    const width = this.canvas.clientWidth;
    if (this.rangeOf !== this.notes) {
      this.range = new Map();
      for (const n of this.notes) {
        const r = this.range.get(n.track) || {low: n.note, high: n.note};
        r.low = Math.min(r.low, n.note);
        r.high = Math.max(r.high, n.note);
        this.range.set(n.track, r);
      }
      this.rangeOf = this.notes;
    }
    const range = this.range;
    const lane = new Map(this.tracks.map((t, i) => [t, i]));
    const scale = (width - LABEL_WIDTH - 4) / this.duration;
    const rect = (n) => {
      const i = lane.get(n.track);
      const r = range.get(n.track);
      const steps = Math.max(r.high - r.low, 1);
      const barHeight = Math.max(3, Math.min(8, (LANE_HEIGHT - 6) / (steps + 1)));
      const y = i * (LANE_HEIGHT + LANE_GAP) + 3 + ((r.high - n.note) / steps) * (LANE_HEIGHT - 6 - barHeight);
      const x = LABEL_WIDTH + n.start * scale;
      return {x, y, w: Math.max(2, (n.end - n.start) * scale), h: barHeight};
    };
    return {width, scale, rect, height: this.tracks.length * (LANE_HEIGHT + LANE_GAP)};
  }

  // A note's bar in canvas pixels.
  box(note) {
    return this.geometry().rect(note);
  }

  noteAt(x, y) {
    const g = this.geometry();
    let best = null;
    for (const n of this.notes) {
      const r = g.rect(n);
      if (x >= r.x - 2 && x <= r.x + r.w + 2 && y >= r.y - 2 && y <= r.y + r.h + 2) best = n;
    }
    return best;
  }

  // The lanes and every note are drawn once per piece and size; each frame then copies
  // them and draws only the sounding notes and the position over them.
  drawBackground(g, width, height, ratio) {
    const key = `${width}x${height}@${ratio}`;
    if (this.background && this.backgroundKey === key) return this.background;
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.font = '11px system-ui, sans-serif';
    this.tracks.forEach((t, i) => {
      const top = i * (LANE_HEIGHT + LANE_GAP);
      ctx.fillStyle = i % 2 ? '#1d2330' : '#222a39';
      ctx.fillRect(LABEL_WIDTH, top, width - LABEL_WIDTH, LANE_HEIGHT);
      ctx.fillStyle = '#8b96ad';
      ctx.fillText(`T${t}`, 4, top + LANE_HEIGHT / 2 + 4);
    });
    ctx.fillStyle = '#5fa8ff';
    for (const n of this.notes) {
      const r = g.rect(n);
      ctx.fillRect(r.x, r.y, r.w, r.h);
    }
    this.background = canvas;
    this.backgroundKey = key;
    return canvas;
  }

  draw() {
    const c = this.canvas;
    const g = this.geometry();
    const ratio = window.devicePixelRatio || 1;
    const height = Math.max(g.height, 60);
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
    ctx.drawImage(this.drawBackground(g, g.width, height, ratio), 0, 0);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = '#ffd166';
    for (const n of this.sounding) {
      const r = g.rect(n);
      ctx.fillRect(r.x, r.y, r.w, r.h);
    }
    if (this.position !== null) {
      const x = LABEL_WIDTH + this.position * g.scale;
      ctx.fillStyle = '#ff5c7a';
      ctx.fillRect(x, 0, 2, height);
    }
  }
}
