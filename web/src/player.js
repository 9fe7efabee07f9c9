// Plays a piece through Web Audio while it is still being rendered: the worker's chunks are
// kept in order and scheduled a few seconds ahead of the play position; the position can move,
// and a stretch of the piece can be played again and again.

export const SAMPLE_RATE = 44100;
const LEAD_SECONDS = 0.05;  // time to schedule the first chunk before it sounds
// Chunks are handed to the audio graph only this far ahead: a long piece would otherwise
// put thousands of waiting sources into it. Above the one second a hidden tab's timers wait.
const AHEAD_SECONDS = 3;
const PUMP_MS = 250;

export class Player {
  constructor() {
    this.context = null;
    this.buffers = [];  // {buffer, firstFrame}
    this.sources = [];
    this.frames = 0;
    // The next frame of the piece to schedule and the context time it is to sound at (null
    // until the chunk that holds the start has come); what was scheduled, as {when, frame,
    // frames}, for the position.
    this.cursor = 0;
    this.clock = null;
    this.segments = [];
    // The stretch played again and again, {start, end} in frames; null for none.
    this.loop = null;
    this.output = null;
    this.firstSound = null;  // performance.now() when the first chunk starts to sound
    this.ended = true;
    this.timer = null;
    this.floor = 0;  // seconds: the position never reads earlier (see position)
  }

  open() {
    if (!this.context) this.context = new AudioContext({sampleRate: SAMPLE_RATE, latencyHint: 'interactive'});
  }

  // Must run inside a user gesture the first time (browsers start audio on one).
  async ready() {
    this.open();
    if (this.context.state !== 'running') await this.context.resume();
  }

  // A new piece (or a new mix of it), heard from fromSeconds on.
  begin(fromSeconds = 0) {
    this.stop();
    this.buffers = [];
    this.frames = 0;
    this.cursor = Math.max(0, Math.round(fromSeconds * SAMPLE_RATE));
    this.clock = null;
    this.segments = [];
    this.floor = this.cursor / SAMPLE_RATE;
    this.firstSound = null;
    this.ended = false;
    this.output = this.context.createGain();
    this.output.connect(this.context.destination);
    this.timer = setInterval(() => this.pump(), PUMP_MS);
  }

  // Interleaved 16-bit stereo, as the engine makes it.
  push(pcm, frames) {
    if (this.ended) return;
    const buffer = this.context.createBuffer(2, frames, SAMPLE_RATE);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0; i < frames; i++) {
      left[i] = pcm[2 * i] / 32768;
      right[i] = pcm[2 * i + 1] / 32768;
    }
    this.buffers.push({buffer, firstFrame: this.frames});
    this.frames += frames;
    if (this.clock === null) {
      // Silent until the chunk that holds the start has come.
      if (this.frames <= this.cursor) return;
      this.clock = this.context.currentTime + LEAD_SECONDS;
      this.firstSound = performance.now() + LEAD_SECONDS * 1000;
    }
    this.pump();
  }

  // The chunk that holds frame, or null while it has not come.
  bufferAt(frame) {
    let lo = 0;
    let hi = this.buffers.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const b = this.buffers[mid];
      if (b.firstFrame + b.buffer.length <= frame) lo = mid + 1; else hi = mid;
    }
    const b = this.buffers[lo];
    return b && b.firstFrame <= frame ? b : null;
  }

  // Schedules the piece from the cursor on, as far as AHEAD_SECONDS and the chunks come: each
  // piece of a chunk right after the one before, back to the loop's start at its end.
  pump() {
    if (this.ended || this.clock === null) return;
    const now = this.context.currentTime;
    // Rendering fell behind playback: wait for it instead of dropping the chunk.
    if (this.clock < now) this.clock = now + LEAD_SECONDS;
    while (this.clock <= now + AHEAD_SECONDS) {
      const entry = this.bufferAt(this.cursor);
      if (!entry) break;
      let end = entry.firstFrame + entry.buffer.length;
      const loop = this.loop;
      if (loop && this.cursor < loop.end) end = Math.min(end, loop.end);
      const frames = end - this.cursor;
      this.schedule(entry, this.cursor - entry.firstFrame, frames, this.clock);
      this.segments.push({when: this.clock, frame: this.cursor, frames});
      this.clock += frames / SAMPLE_RATE;
      this.cursor = loop && end >= loop.end && this.cursor < loop.end ? loop.start : end;
    }
    // What has been heard is no longer needed for the position.
    while (this.segments.length > 1 && this.segments[1].when <= now) this.segments.shift();
  }

  schedule(entry, fromFrame, frames, when) {
    const source = this.context.createBufferSource();
    source.buffer = entry.buffer;
    source.connect(this.output);
    source.start(Math.max(when, this.context.currentTime), fromFrame / SAMPLE_RATE, frames / SAMPLE_RATE);
    this.sources.push(source);
    source.onended = () => {
      const i = this.sources.indexOf(source);
      if (i >= 0) this.sources.splice(i, 1);
    };
  }

  // Drops what is scheduled and goes on from frame at.
  seekTo(at) {
    for (const s of this.sources) s.stop();
    this.sources = [];
    this.segments = [];
    this.cursor = at;
    this.clock = this.context.currentTime + LEAD_SECONDS;
    this.pump();
  }

  seek(seconds) {
    if (!this.context || this.ended || this.clock === null) return;
    this.floor = Math.max(0, seconds);
    this.seekTo(Math.max(0, Math.round(seconds * SAMPLE_RATE)));
  }

  // The stretch from start to end (seconds) played again and again, or none (null): while
  // playing, it takes over from where the position is.
  setLoop(stretch) {
    const loop = stretch && stretch.end > stretch.start
      ? {start: Math.round(stretch.start * SAMPLE_RATE), end: Math.round(stretch.end * SAMPLE_RATE)} : null;
    if (JSON.stringify(loop) === JSON.stringify(this.loop)) return;
    this.loop = loop;
    const at = this.position();
    if (at === null) return;
    // Past its end the loop goes on at its start; before it, the piece plays into it.
    const frame = loop && Math.round(at * SAMPLE_RATE) >= loop.end ? loop.start : Math.round(at * SAMPLE_RATE);
    this.floor = frame / SAMPLE_RATE;
    this.seekTo(frame);
  }

  // Seconds into the piece; null when nothing plays. Until the first chunk after a start or
  // a move sounds, the place it starts from.
  position() {
    if (!this.context || this.ended || this.clock === null) return null;
    const now = this.context.currentTime;
    let heard = null;
    for (const s of this.segments) if (s.when <= now) heard = s;
    if (!heard) return this.floor;
    return (heard.frame + (now - heard.when) * SAMPLE_RATE) / SAMPLE_RATE;
  }

  stop() {
    clearInterval(this.timer);
    this.timer = null;
    for (const s of this.sources) s.stop();
    this.sources = [];
    if (this.output) this.output.disconnect();
    this.output = null;
    this.ended = true;
  }
}
