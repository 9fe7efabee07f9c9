// Bundles the page into a static site: node web/build.mjs ENGINE_BUILD_DIR FLAC_BUILD_DIR SITE_DIR.
import {build} from 'esbuild';
import {createHash} from 'node:crypto';
import {copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {deflateSync} from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const [engineDir, flacDir, siteDir] = process.argv.slice(2).map((p) => resolve(p));
if (!engineDir || !flacDir || !siteDir) {
  console.error('usage: node web/build.mjs ENGINE_BUILD_DIR FLAC_BUILD_DIR SITE_DIR');
  process.exit(2);
}
// A clean directory: the service worker keeps every file in it.
rmSync(siteDir, {recursive: true, force: true});
mkdirSync(siteDir, {recursive: true});

// The examples go into the page as a table of names and texts.
const examplesDir = join(here, '..', 'examples');
const examples = readdirSync(examplesDir)
  .filter((f) => f.endsWith('.orv'))
  .sort()
  .map((f) => ({name: f, text: readFileSync(join(examplesDir, f), 'utf8')}));

const common = {bundle: true, minify: true, target: 'es2022', logLevel: 'warning', legalComments: 'none'};
await build({
  ...common,
  entryPoints: [join(here, 'src', 'main.js')],
  outfile: join(siteDir, 'app.js'),
  format: 'esm',
  define: {ORVELLO_EXAMPLES: JSON.stringify(examples)},
});
for (const w of ['worker.js', 'flacworker.js']) {
  await build({...common, entryPoints: [join(here, 'src', w)], outfile: join(siteDir, w), format: 'iife'});
}
for (const f of ['index.html', 'style.css', 'manifest.webmanifest']) copyFileSync(join(here, 'src', f), join(siteDir, f));
for (const f of ['orvello_web.js', 'orvello_web.wasm']) copyFileSync(join(engineDir, f), join(siteDir, f));
for (const f of ['orvello_flac.js', 'orvello_flac.wasm']) copyFileSync(join(flacDir, f), join(siteDir, f));
writeFileSync(join(siteDir, 'examples.txt'), examples.map((e) => e.name).join('\n') + '\n');

// ---- The icon: a wave on the page's colours, as SVG and as the PNGs installing asks for ----
const ICON = {background: [0x1b, 0x21, 0x30], wave: [0x6c, 0xb2, 0xff], radius: 96, stroke: 40};
// The wave's height at x (both in a 512-unit square): two cycles between 64 and 448.
const waveAt = (x) => 256 - 110 * Math.sin(((x - 64) / 192) * 2 * Math.PI);
const hex = (rgb) => `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
const points = Array.from({length: 97}, (_, i) => 64 + i * 4).map((x) => `${x},${waveAt(x).toFixed(1)}`).join(' ');
writeFileSync(join(siteDir, 'icon.svg'), `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">` +
  `<rect width="512" height="512" rx="${ICON.radius}" fill="${hex(ICON.background)}"/>` +
  `<polyline points="${points}" fill="none" stroke="${hex(ICON.wave)}" stroke-width="${ICON.stroke}" ` +
  `stroke-linecap="round" stroke-linejoin="round"/></svg>\n`);

const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
// The icon at size x size pixels, RGBA, sampled four times a pixel for smooth edges.
function iconPng(size) {
  const rows = Buffer.alloc(size * (1 + 4 * size));
  const unit = 512 / size;
  const inside = (x, y) => {
    const r = ICON.radius;
    const dx = Math.max(r - x, 0, x - (512 - r));
    const dy = Math.max(r - y, 0, y - (512 - r));
    return dx * dx + dy * dy <= r * r;
  };
  const onWave = (x, y) => {
    let best = Infinity;
    for (let u = Math.max(64, x - ICON.stroke); u <= Math.min(448, x + ICON.stroke); u += 1) {
      best = Math.min(best, Math.hypot(x - u, y - waveAt(u)));
    }
    return best <= ICON.stroke / 2;
  };
  for (let py = 0; py < size; py++) {
    rows[py * (1 + 4 * size)] = 0;
    for (let px = 0; px < size; px++) {
      let cover = 0;
      let wave = 0;
      for (const [sx, sy] of [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]]) {
        const x = (px + sx) * unit;
        const y = (py + sy) * unit;
        if (!inside(x, y)) continue;
        cover++;
        if (onWave(x, y)) wave++;
      }
      const at = py * (1 + 4 * size) + 1 + 4 * px;
      for (let c = 0; c < 3; c++) {
        rows[at + c] = cover ? Math.round((ICON.background[c] * (cover - wave) + ICON.wave[c] * wave) / cover) : 0;
      }
      rows[at + 3] = Math.round((255 * cover) / 4);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA, deflate, no filter, no interlace
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]);
}
for (const size of [192, 512]) writeFileSync(join(siteDir, `icon-${size}.png`), iconPng(size));

// ---- The service worker, with the list of the site's files and a cache named for them ----
const files = readdirSync(siteDir).filter((f) => f !== 'sw.js').sort();
const digest = createHash('sha256');
for (const f of files) digest.update(f).update(readFileSync(join(siteDir, f)));
await build({
  ...common,
  entryPoints: [join(here, 'src', 'sw.js')],
  outfile: join(siteDir, 'sw.js'),
  format: 'iife',
  define: {ORVELLO_CACHE: JSON.stringify(`orvello-${digest.digest('hex').slice(0, 16)}`),
    ORVELLO_FILES: JSON.stringify(files)},
});
console.error(`build: ${siteDir}`);
