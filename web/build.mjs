// Bundles the page into a static site: node web/build.mjs ENGINE_BUILD_DIR FLAC_BUILD_DIR SITE_DIR.
import {build} from 'esbuild';
import {copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [engineDir, flacDir, siteDir] = process.argv.slice(2).map((p) => resolve(p));
if (!engineDir || !flacDir || !siteDir) {
  console.error('usage: node web/build.mjs ENGINE_BUILD_DIR FLAC_BUILD_DIR SITE_DIR');
  process.exit(2);
}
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
for (const f of ['index.html', 'style.css']) copyFileSync(join(here, 'src', f), join(siteDir, f));
for (const f of ['orvello_web.js', 'orvello_web.wasm']) copyFileSync(join(engineDir, f), join(siteDir, f));
for (const f of ['orvello_flac.js', 'orvello_flac.wasm']) copyFileSync(join(flacDir, f), join(siteDir, f));
writeFileSync(join(siteDir, 'examples.txt'), examples.map((e) => e.name).join('\n') + '\n');
console.error(`build: ${siteDir}`);
