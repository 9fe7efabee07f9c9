// Renders pieces with the engine's WebAssembly module under node, as the page's worker does, into WAV files.
// Usage: node web/test/render-pieces.mjs ENGINE_DIR PIECE OUT.wav [PIECE OUT.wav ...]
//   ENGINE_DIR holds orvello_web.js and orvello_web.wasm (build-web/engine)
// All pieces render in one instance, one after another, as on the page; each piece's bytes are handed
// over as they are (no decoding), like the program reads a file. Its include lines read the .orv files
// beside it, by name, as the page reads its examples.

import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {dirname, join, resolve} from 'node:path';

const [engineDir, ...pairs] = process.argv.slice(2);
if (!engineDir || pairs.length === 0 || pairs.length % 2 !== 0) {
  console.error('usage: node web/test/render-pieces.mjs ENGINE_DIR PIECE OUT.wav [PIECE OUT.wav ...]');
  process.exit(2);
}
const createOrvelloEngine = createRequire(import.meta.url)(resolve(engineDir, 'orvello_web.js'));

// The bytes of text with a terminating NUL, in the instance's memory.
function cString(engine, bytes) {
  const ptr = engine._malloc(bytes.length + 1);
  engine.HEAPU8.set(bytes, ptr);
  engine.HEAPU8[ptr + bytes.length] = 0;
  return ptr;
}

// One instance for every piece, as the page keeps one for its life.
// (This emscripten's loader would fetch() the file by its path, which node's fetch refuses.)
const wasm = await WebAssembly.compile(readFileSync(join(engineDir, 'orvello_web.wasm')));
const engine = await createOrvelloEngine({
  instantiateWasm(imports, done) {
    WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm));
    return {};
  },
});

function render(piece) {
  const bytes = readFileSync(piece);
  engine._orvello_clear_files();
  const folder = dirname(piece);
  const names = bytes.includes('#INCLUDE') ? readdirSync(folder).filter((f) => f.endsWith('.orv')) : [];
  for (const name of names) {
    const file = [cString(engine, new TextEncoder().encode(name)), cString(engine, readFileSync(join(folder, name)))];
    engine._orvello_add_file(file[0], file[1]);
    file.forEach((ptr) => engine._free(ptr));
  }
  const text = cString(engine, bytes);
  const handle = engine._orvello_compile(text);
  engine._free(text);
  try {
    if (engine._orvello_start(handle, -1, 0, 0, 0, 0, 1, 0) < 0) {
      throw new Error(`${piece}: ${engine.UTF8ToString(engine._orvello_error(handle))}`);
    }
    while (engine._orvello_read(handle) > 0);
    const at = engine._orvello_wav(handle);
    return engine.HEAPU8.slice(at, at + engine._orvello_wav_size(handle));
  } finally {
    engine._orvello_release(handle);
  }
}

for (let i = 0; i < pairs.length; i += 2) writeFileSync(pairs[i + 1], render(pairs[i]));
