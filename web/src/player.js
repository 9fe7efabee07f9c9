// Plays a piece through Web Audio while it is still being rendered: each chunk of the
// worker is scheduled right after the one before; the position can be moved.

export const SAMPLE_RATE = 44100;
const LEAD_SECONDS = 0.05;  // time to schedule the first chunk before it sounds

export class Player {
  constructor() {
    this.context = null;
    this.buffers = [];  // {buffer, firstFrame}
    this.sources = [];
    this.frames = 0;
    this.startAt = null;  // context time of frame 0
    this.output = null;
    this.firstSound = null;  // performance.now() when the first chunk starts to sound
    this.ended = true;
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
    this.fromFrame = Math.max(0, Math.round(fromSeconds * SAMPLE_RATE));
    this.firstSound = null;
    this.ended = false;
    this.output = this.context.createGain();
    this.output.connect(this.context.destination);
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
    const entry = {buffer, firstFrame: this.frames};
    this.buffers.push(entry);
    this.frames += frames;
    const now = this.context.currentTime;
    if (this.startAt === null) {
      // Kept for seeking back, but silent until the chunk that holds the start.
      if (this.frames <= this.fromFrame) return;
      this.startAt = now + LEAD_SECONDS - this.fromFrame / SAMPLE_RATE;
      this.firstSound = performance.now() + LEAD_SECONDS * 1000;
      this.schedule(entry, this.fromFrame - entry.firstFrame);
      return;
    }
    // Rendering fell behind playback: wait for it instead of dropping the chunk.
    const due = this.startAt + entry.firstFrame / SAMPLE_RATE;
    if (due < now) {
      this.startAt += now - due + LEAD_SECONDS;
      this.reschedule();
      return;
    }
    this.schedule(entry, 0);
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

  // Schedules everything from the current position again (after a seek or a stall).
  reschedule() {
    for (const s of this.sources) s.stop();
    this.sources = [];
    const at = Math.max(0, Math.round((this.context.currentTime - this.startAt) * SAMPLE_RATE));
    for (const entry of this.buffers) {
      const end = entry.firstFrame + entry.buffer.length;
      if (end <= at) continue;
      this.schedule(entry, Math.max(0, at - entry.firstFrame));
    }
  }

  seek(seconds) {
    if (!this.context || this.ended || this.startAt === null) return;
    this.startAt = this.context.currentTime + LEAD_SECONDS - seconds;
    this.reschedule();
  }

  // Seconds into the piece; null when nothing plays.
  position() {
    if (!this.context || this.ended || this.startAt === null) return null;
    return Math.max(0, this.context.currentTime - this.startAt);
  }

  stop() {
    for (const s of this.sources) s.stop();
    this.sources = [];
    if (this.output) this.output.disconnect();
    this.output = null;
    this.ended = true;
  }
}
