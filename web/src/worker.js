// The render worker: every piece gets a fresh engine instance, so that no definition of an
// earlier piece leaks into it, and its chunks go to the page as they are made (when asked for).

importScripts('orvello_web.js'); /* global createOrvelloEngine */

const compiled = WebAssembly.compileStreaming(fetch('orvello_web.wasm'));

async function render({id, text, maxFrames, solo, mute, chunks, files = []}) {
  const wasm = await compiled;
  const started = performance.now();
  const engine = {
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm));
      return {};
    },
    onProgress(description, ptr, frames) {
      if (description !== null) {
        postMessage({type: 'compiled', id, ...JSON.parse(description)});
        return;
      }
      if (!chunks) return;
      const from = ptr >> 1;
      const pcm = engine.HEAP16.slice(from, from + frames * 2);
      postMessage({type: 'chunk', id, pcm, frames}, [pcm.buffer]);
    },
  };
  await createOrvelloEngine(engine);
  const cString = (s) => {
    const size = engine.lengthBytesUTF8(s) + 1;
    const ptr = engine._malloc(size);
    engine.stringToUTF8(s, ptr, size);
    return ptr;
  };
  // The files that include lines may name: [name, text] pairs.
  engine._orvello_clear_files();
  for (const [name, fileText] of files) {
    const pair = [cString(name), cString(fileText)];
    engine._orvello_add_file(pair[0], pair[1]);
    pair.forEach((ptr) => engine._free(ptr));
  }
  const strings = [text, solo, mute].map(cString);
  const frames = engine._orvello_render(strings[0], maxFrames, strings[1], strings[2]);
  strings.forEach((ptr) => engine._free(ptr));
  if (frames < 0) throw new Error(`bad track list: solo "${solo}", mute "${mute}"`);
  const at = engine._orvello_wav();
  const wav = engine.HEAPU8.slice(at, at + engine._orvello_wav_size());
  const level = engine.UTF8ToString(engine._orvello_level());
  postMessage({type: 'done', id, frames, wav, level, renderMs: performance.now() - started}, [wav.buffer]);
}

self.onmessage = ({data}) => {
  render(data).catch((e) => postMessage({type: 'error', id: data.id, message: String(e && e.stack || e)}));
};
