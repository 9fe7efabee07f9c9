// Renders pieces with the engine's WebAssembly module under node, as the page's worker does, into WAV files.
// Usage: node web/test/render-pieces.mjs ENGINE_DIR PIECE OUT.wav [PIECE OUT.wav ...]
//   ENGINE_DIR holds orvello_web.js and orvello_web.wasm (build-web/engine)
// Each piece gets a fresh instance, as on the page, so that nothing of an earlier piece leaks into it;
// its bytes are handed over as they are (no decoding), like the program reads a file. Its include
// lines read the .orv files beside it, by name, as the page reads its examples.

import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {dirname, join, resolve} from 'node:path';

const [engineDir, ...pairs] = process.argv.slice(2);
if (!engineDir || pairs.length === 0 || pairs.length % 2 !== 0) {
  console.error('usage: node web/test/render-pieces.mjs ENGINE_DIR PIECE OUT.wav [PIECE OUT.wav ...]');
  process.exit(2);
}
const createOrvelloEngine = createRequire(import.meta.url)(resolve(engineDir, 'orvello_web.js'));
const wasm = await WebAssembly.compile(readFileSync(join(engineDir, 'orvello_web.wasm')));

// Every instance installs its own handlers on the process; they go with the instance.
const processEvents = ['uncaughtException', 'unhandledRejection'];

// The bytes of text with a terminating NUL, in the instance's memory.
function cString(engine, bytes) {
  const ptr = engine._malloc(bytes.length + 1);
  engine.HEAPU8.set(bytes, ptr);
  engine.HEAPU8[ptr + bytes.length] = 0;
  return ptr;
}

async function render(piece) {
  const kept = processEvents.map((e) => process.listeners(e));
  const engine = await createOrvelloEngine({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm));
      return {};
    },
    onProgress() {},
  });
  try {
    const bytes = readFileSync(piece);
    engine._orvello_clear_files();
    const folder = dirname(piece);
    const names = bytes.includes('#INCLUDE') ? readdirSync(folder).filter((f) => f.endsWith('.orv')) : [];
    for (const name of names) {
      engine._orvello_add_file(cString(engine, new TextEncoder().encode(name)),
        cString(engine, readFileSync(join(folder, name))));
    }
    const text = cString(engine, bytes);
    const none = cString(engine, new Uint8Array(0));
    const frames = engine._orvello_render(text, -1, none, none);
    if (frames < 0) throw new Error(`${piece}: the engine refused it (${frames})`);
    const at = engine._orvello_wav();
    return engine.HEAPU8.slice(at, at + engine._orvello_wav_size());
  } finally {
    processEvents.forEach((e, i) => {
      for (const l of process.listeners(e)) if (!kept[i].includes(l)) process.removeListener(e, l);
    });
  }
}

for (let i = 0; i < pairs.length; i += 2) writeFileSync(pairs[i + 1], await render(pairs[i]));
