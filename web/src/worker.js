// The render worker: every piece gets a fresh engine instance, so that no definition of an
// earlier piece leaks into it, and its chunks go to the page as they are made.

importScripts('orvello_web.js'); /* global createOrvelloEngine */

const compiled = WebAssembly.compileStreaming(fetch('orvello_web.wasm'));

async function render({id, text, maxFrames}) {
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
      const from = ptr >> 1;
      const pcm = engine.HEAP16.slice(from, from + frames * 2);
      postMessage({type: 'chunk', id, pcm, frames}, [pcm.buffer]);
    },
  };
  await createOrvelloEngine(engine);
  const size = engine.lengthBytesUTF8(text) + 1;
  const ptr = engine._malloc(size);
  engine.stringToUTF8(text, ptr, size);
  const frames = engine._orvello_render(ptr, maxFrames);
  engine._free(ptr);
  const at = engine._orvello_wav();
  const wav = engine.HEAPU8.slice(at, at + engine._orvello_wav_size());
  postMessage({type: 'done', id, frames, wav, renderMs: performance.now() - started}, [wav.buffer]);
}

self.onmessage = ({data}) => {
  render(data).catch((e) => postMessage({type: 'error', id: data.id, message: String(e && e.stack || e)}));
};
