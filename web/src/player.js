// Plays a piece through Web Audio while it is still being rendered: the worker's chunks are
// kept in order and scheduled a few seconds ahead of the play position; the position can move.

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
    this.startAt = null;  // context time of frame 0
    this.next = 0;  // the first buffer not yet scheduled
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
    this.startAt = null;
    this.next = 0;
    this.fromFrame = Math.max(0, Math.round(fromSeconds * SAMPLE_RATE));
    this.floor = this.fromFrame / SAMPLE_RATE;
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
    if (this.startAt === null) {
      // Silent until the chunk that holds the start has come.
      if (this.frames <= this.fromFrame) return;
      this.startAt = this.context.currentTime + LEAD_SECONDS - this.fromFrame / SAMPLE_RATE;
      this.firstSound = performance.now() + LEAD_SECONDS * 1000;
      this.seekTo(this.fromFrame);
      return;
    }
    this.pump();
  }

  // Schedules the waiting chunks that are due within AHEAD_SECONDS.
  pump() {
    if (this.ended || this.startAt === null) return;
    const now = this.context.currentTime;
    while (this.next < this.buffers.length) {
      const entry = this.buffers[this.next];
      const due = this.startAt + entry.firstFrame / SAMPLE_RATE;
      if (due > now + AHEAD_SECONDS) break;
      if (due < now) {
        // Rendering fell behind playback: wait for it instead of dropping the chunk.
        this.startAt += now - due + LEAD_SECONDS;
        this.seekTo(entry.firstFrame);
        return;
      }
      this.schedule(entry, 0);
      this.next++;
    }
  }

  schedule(entry, fromFrame) {
    const source = this.context.createBufferSource();
    source.buffer = entry.buffer;
    source.connect(this.output);
    const when = this.startAt + (entry.firstFrame + fromFrame) / SAMPLE_RATE;
    source.start(Math.max(when, this.context.currentTime), fromFrame / SAMPLE_RATE);
    this.sources.push(source);
    source.onended = () => {
      const i = this.sources.indexOf(source);
      if (i >= 0) this.sources.splice(i, 1);
    };
  }

  // Drops what is scheduled and goes on from frame at (startAt already set for it).
  seekTo(at) {
    for (const s of this.sources) s.stop();
    this.sources = [];
    let i = 0;
    while (i < this.buffers.length && this.buffers[i].firstFrame + this.buffers[i].buffer.length <= at) i++;
    if (i < this.buffers.length) {
      this.schedule(this.buffers[i], Math.max(0, at - this.buffers[i].firstFrame));
      i++;
    }
    this.next = i;
    this.pump();
  }

  seek(seconds) {
    if (!this.context || this.ended || this.startAt === null) return;
    this.startAt = this.context.currentTime + LEAD_SECONDS - seconds;
    this.floor = Math.max(0, seconds);
    this.seekTo(Math.max(0, Math.round(seconds * SAMPLE_RATE)));
  }

  // Seconds into the piece; null when nothing plays. Until the first chunk after a start or
  // a move sounds, the place it starts from.
  position() {
    if (!this.context || this.ended || this.startAt === null) return null;
    return Math.max(this.floor, this.context.currentTime - this.startAt);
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
