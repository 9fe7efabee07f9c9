// The page's FLAC encoder (libFLAC compiled to WebAssembly, run here under node) against the
// program and the real `flac`: every example's FLAC is the program's file, byte for byte, and it
// and synthetic edge cases decode to exactly their samples, `flac -t` finding the CRCs and the MD5
// right.
// Usage: node web/test/flac.test.mjs   (after scripts/bootstrap and scripts/bootstrap-web)

import {after, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {flacEncoder} from '../src/flac.js';
import {readWav} from '../src/wav.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const program = process.env.ORVELLO2WAV || join(root, 'build', 'orvello2wav');
const moduleDir = join(root, 'build-web', 'flac');
const dir = mkdtempSync(join(tmpdir(), 'orvello-flac-'));
after(() => rmSync(dir, {recursive: true, force: true}));

// Handed its bytes, the module needs no fetch (which node cannot do from a path).
const createFlacEncoder = createRequire(import.meta.url)(join(moduleDir, 'orvello_flac.js'));
const encodeFlac = flacEncoder(await createFlacEncoder({
  wasmBinary: readFileSync(join(moduleDir, 'orvello_flac.wasm'))}));

// A 16-bit PCM WAV file of `frames` frames; sample(i, c) gives each sample.
function wav(frames, channels, sample, sampleRate = 44100) {
  const data = 2 * frames * channels;
  const b = new Uint8Array(44 + data);
  const v = new DataView(b.buffer);
  b.set(new TextEncoder().encode('RIFF\0\0\0\0WAVEfmt '));
  v.setUint32(4, 36 + data, true);
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true);
  v.setUint16(22, channels, true);
  v.setUint32(24, sampleRate, true);
  v.setUint32(28, sampleRate * 2 * channels, true);
  v.setUint16(32, 2 * channels, true);
  v.setUint16(34, 16, true);
  b.set(new TextEncoder().encode('data'), 36);
  v.setUint32(40, data, true);
  for (let i = 0; i < frames; i++) {
    for (let c = 0; c < channels; c++) v.setInt16(44 + 2 * (i * channels + c), sample(i, c), true);
  }
  return b;
}

// Encodes, checks with `flac -t`, decodes with `flac -d` to raw samples and compares them with
// the WAV's data chunk; returns the FLAC's size.
// `flac -w` turns warnings into failures; an empty stream's sample count of 0 (the format's
// "unknown") draws one, so that case passes strict = false.
function roundTrip(name, wavBytes, options, strict = true) {
  const flacPath = join(dir, `${name}.flac`);
  const rawPath = join(dir, `${name}.raw`);
  const flac = encodeFlac(wavBytes, options);
  writeFileSync(flacPath, flac);
  execFileSync('flac', ['-t', '-s', ...(strict ? ['-w'] : []), flacPath], {stdio: ['ignore', 'ignore', 'pipe']});
  execFileSync('flac', ['-d', '-s', '-f', '--force-raw-format', '--endian=little', '--sign=signed',
    '-o', rawPath, flacPath], {stdio: ['ignore', 'ignore', 'pipe']});
  const expected = readWav(wavBytes).data;
  const got = readFileSync(rawPath);
  assert.equal(got.length, expected.length, `${name}: decoded length`);
  assert.ok(Buffer.from(expected).equals(got), `${name}: decoded samples differ`);
  return flac.length;
}

// What `metaflac` reads back from the header with each of `options` (e.g. --show-md5sum).
const meta = (name, ...options) => options.map((o) =>
  execFileSync('metaflac', [o, join(dir, `${name}.flac`)], {encoding: 'utf8'}).trim());

test('every example\'s FLAC is the program\'s file and decodes to exactly its samples', () => {
  const all = readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.orv')).sort();
  const texts = all.map((f) => readFileSync(join(root, 'examples', f), 'utf8')).join('\n');
  // A library that another example includes plays nothing and has no tags of its own.
  const examples = all.filter((f) => !texts.includes(`#INCLUDE "${f}"`));
  assert.ok(examples.length > 0);
  for (const e of examples) {
    const base = join(dir, e.replace(/\.orv$/, ''));
    execFileSync(program, ['--fast', join(root, 'examples', e), '-o', `${base}.wav`], {stdio: 'ignore'});
    execFileSync(program, ['--fast', join(root, 'examples', e), '-o', `${base}.program.flac`], {stdio: 'ignore'});
    // The piece's tags as the program wrote them (the comment may span lines).
    const tags = Object.fromEntries(['title', 'artist', 'comment'].map((t) => [t,
      execFileSync('metaflac', [`--show-tag=${t}`, `${base}.program.flac`], {encoding: 'utf8'})
        .replace(new RegExp(`^${t}=`, 'i'), '').replace(/\n$/, '')]));
    // A piece with a title must carry it (a timbre library has none to carry).
    const text = readFileSync(join(root, 'examples', e), 'utf8');
    if (/^#TITLE\s/m.test(text)) assert.ok(tags.title, `${e} has a title`);
    const w = readFileSync(`${base}.wav`);
    roundTrip(e, w, tags);
    assert.ok(readFileSync(join(dir, `${e}.flac`)).equals(readFileSync(`${base}.program.flac`)),
      `${e}: the page's FLAC differs from the program's`);
  }
});

test('edge cases decode exactly', () => {
  let seed = 1;
  const noise = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return (seed >>> 16) - 32768;
  };
  const cases = [
    // name, frames, channels, sample
    ['silence', 3 * 4096, 2, () => 0],
    ['full-scale square', 10000, 2, (i) => (i & 64 ? 32767 : -32768)],
    // Side = L - R spans 17 bits; right/side and mid/side must carry them.
    ['opposite full scale', 9000, 2, (i, c) => ((i & 1) ^ c ? 32767 : -32768)],
    ['full-scale noise', 2 * 4096 + 17, 2, noise],
    ['noise in one channel, silence in the other', 5000, 2, (i, c) => (c ? 0 : noise())],
    ['constant off zero', 4097, 2, (i, c) => (c ? -32768 : 1234)],
    ['one block exactly', 4096, 2, (i) => Math.round(20000 * Math.sin(i / 10))],
    ['not a multiple of the block', 4096 * 5 + 1234, 2, (i, c) => Math.round(12000 * Math.sin(i / (7 + c))) + (noise() >> 8)],
    ['one frame', 1, 2, (i, c) => (c ? -1 : 1)],
    ['a very short piece', 5, 2, (i, c) => [0, 32767, -32768, 5, -5][i] * (c ? -1 : 1)],
    ['mono', 6000, 1, (i) => ((i * 37) % 2000) - 1000],
    ['48 kHz', 3000, 2, (i) => i % 300, 48000],
  ];
  for (const [name, frames, channels, sample, rate] of cases) {
    roundTrip(name.replace(/\W+/g, '_'), wav(frames, channels, sample, rate));
  }
  const silence = readFileSync(join(dir, 'silence.flac')).length;
  assert.ok(silence < 200, `silence takes ${silence} bytes`);
  const [total, sampleRate, channels, bps] = meta('a_very_short_piece', '--show-total-samples',
    '--show-sample-rate', '--show-channels', '--show-bps');
  assert.deepEqual([total, sampleRate, channels, bps], ['5', '44100', '2', '16']);
});

test('an empty piece is a valid stream with no frames', () => {
  roundTrip('empty', wav(0, 2, () => 0), {}, false);
  assert.deepEqual(meta('empty', '--show-total-samples', '--show-channels'), ['0', '2']);
});

test('what is not 16-bit PCM WAV is refused with a reason', () => {
  const eight = wav(10, 2, () => 0);
  new DataView(eight.buffer).setUint16(34, 8, true);
  for (const [bytes, message] of [
    [new TextEncoder().encode('not a wav file at all'), /not a WAV file/],
    [eight, /only 16-bit PCM/],
    [wav(10, 2, () => 0).subarray(0, 36), /without a data chunk/],
  ]) assert.throws(() => encodeFlac(bytes), message);
});
