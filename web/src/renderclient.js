// Talks to the render worker, which every client shares: one render at a time per client; a new one cancels its last.

// The page's one worker (and so one engine instance), and its clients by number.
let shared = null;

function connect(url, client) {
  if (!shared) {
    const worker = new Worker(url);
    shared = {worker, clients: new Map()};
    worker.onmessage = ({data}) => {
      const to = shared.clients.get(data.client);
      if (to) to.receive(data);
    };
    worker.onerror = (e) => {
      for (const c of shared.clients.values()) c.fail(new Error(e.message || 'render worker failed'));
    };
  }
  shared.clients.set(client.client, client);
  return shared.worker;
}

export class RenderClient {
  constructor(url) {
    this.client = (shared ? shared.clients.size : 0) + 1;
    this.current = null;
    this.nextId = 1;
    // Started at once, so that the engine compiles while the page loads.
    this.worker = connect(url, this);
  }

  // Resolves to {frames, wav, level, renderMs, engine, marked (the loop the WAV file marks, as
  // [first frame, frames], or null), totalMs, warnings, title, ...}; events get
  // 'compiled' and 'chunk' messages as they come (chunks only with chunks set). A
  // background render (after an edit) gives way to any other and never cancels one that is
  // not background itself: then it rejects ('busy'). solo and mute are track lists as the
  // program takes them ("1,3"), empty for none. files: the [name, text] pairs that the text's
  // include lines may name. loops: the passes of a piece's loop (the program's --loops).
  render(text, {maxFrames = -1, solo = '', mute = '', events = () => {}, background = false, chunks = true,
    files = [], loops = 1} = {}) {
    if (this.current && background && !this.current.background) return Promise.reject(new Error('busy'));
    // The worker drops this client's render in progress when the new one comes.
    if (this.current) this.current.reject(new Error('cancelled'));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.current = {id, resolve, reject, events, background, result: {}};
      this.worker.postMessage({type: 'render', client: this.client, id, text, maxFrames, solo, mute, chunks,
        files, loops});
    });
  }

  cancel() {
    if (!this.current) return;
    this.worker.postMessage({type: 'cancel', client: this.client});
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
      job.resolve({...job.result, frames: msg.frames, wav: msg.wav, level: msg.level, renderMs: msg.renderMs,
        engine: msg.engine, marked: msg.loop});
    } else if (msg.type === 'error') {
      this.fail(new Error(msg.message));
    }
  }

  fail(error) {
    const job = this.current;
    this.current = null;
    if (job) job.reject(error);
  }
}
