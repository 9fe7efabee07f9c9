// Talks to the render worker: one render at a time; a new one cancels the one in progress.

export class RenderClient {
  constructor(url) {
    this.url = url;
    this.worker = null;
    this.current = null;
    this.nextId = 1;
    // Started at once, so that the engine compiles while the page loads.
    this.spawn();
  }

  spawn() {
    this.worker = new Worker(this.url);
    this.worker.onmessage = ({data}) => this.receive(data);
    this.worker.onerror = (e) => this.fail(new Error(e.message || 'render worker failed'));
  }

  // Resolves to {frames, wav, level, renderMs, totalMs, warnings, title, ...}; events get
  // 'compiled' and 'chunk' messages as they come (chunks only with chunks set). A
  // background render (after an edit) gives way to any other and never cancels one that is
  // not background itself: then it rejects ('busy'). solo and mute are track lists as the
  // program takes them ("1,3"), empty for none. files: the [name, text] pairs that the text's
  // include lines may name.
  render(text, {maxFrames = -1, solo = '', mute = '', events = () => {}, background = false, chunks = true,
    files = []} = {}) {
    if (this.current && background && !this.current.background) return Promise.reject(new Error('busy'));
    if (this.current) {
      // The worker renders synchronously: the only way to stop it is to end it.
      this.worker.terminate();
      this.worker = null;
      this.current.reject(new Error('cancelled'));
      this.current = null;
    }
    if (!this.worker) this.spawn();
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.current = {id, resolve, reject, events, background, result: {}};
      this.worker.postMessage({id, text, maxFrames, solo, mute, chunks, files});
    });
  }

  cancel() {
    if (!this.current) return;
    this.worker.terminate();
    this.worker = null;
    this.current.reject(new Error('cancelled'));
    this.current = null;
  }

  receive(msg) {
    const job = this.current;
    if (!job || msg.id !== job.id) return;
    if (msg.type === 'compiled') {
      Object.assign(job.result, msg);
      job.events(msg);
    } else if (msg.type === 'chunk') {
      job.events(msg);
    } else if (msg.type === 'done') {
      this.current = null;
      job.resolve({...job.result, frames: msg.frames, wav: msg.wav, level: msg.level, renderMs: msg.renderMs});
    } else if (msg.type === 'error') {
      this.fail(new Error(msg.message));
    }
  }

  fail(error) {
    const job = this.current;
    this.current = null;
    if (this.worker) this.worker.terminate();
    this.worker = null;
    if (job) job.reject(error);
  }
}
