// Size and speed of the playground, printed for the notes (a measurement, not a test):
// gzipped sizes, render time of examples/fm.orv in the page against the program, load to sound.
// Usage: node web/bench/measure.mjs   (after scripts/bootstrap-web and scripts/bootstrap)

import {spawn, execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';
import puppeteer from 'puppeteer-core';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = join(root, 'build-web', 'site');
const program = process.env.ORVELLO2WAV || join(root, 'build', 'orvello2wav');
const runs = 5;
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;

for (const f of ['orvello_web.wasm', 'orvello_web.js', 'orvello_flac.wasm', 'orvello_flac.js', 'app.js', 'worker.js', 'sw.js']) {
  const bytes = readFileSync(join(site, f));
  console.log(`${f.padEnd(18)} ${kb(bytes.length).padStart(10)}  gzipped ${kb(gzipSync(bytes, {level: 9}).length)}`);
}

const piece = join(root, 'examples', 'fm.orv');
const scratch = mkdtempSync(join(tmpdir(), 'orvello-measure-'));
let native = Infinity;
for (let i = 0; i < runs; i++) {
  const t0 = process.hrtime.bigint();
  execFileSync(program, ['--fast', '-o', join(scratch, 'fm'), piece], {stdio: 'ignore'});
  native = Math.min(native, Number(process.hrtime.bigint() - t0) / 1e6);
}
rmSync(scratch, {recursive: true, force: true});

const server = spawn(join(root, 'scripts', 'serve-web'), ['0'], {stdio: ['ignore', 'pipe', 'inherit']});
const address = await new Promise((ok) => server.stdout.once('data', (d) => ok(String(d).trim())));
const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'], ignoreDefaultArgs: ['--mute-audio']});
try {
  const page = await browser.newPage();
  await page.goto(address);
  // Press Play as soon as the page is ready; the first sound's time is counted from navigation.
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  const readyMs = await page.evaluate(() => performance.now());
  const pressedMs = await page.evaluate(() => {
    const t = performance.now();
    document.getElementById('play').click();
    return t;
  });
  await page.waitForFunction(() => window.orvello.playback().firstSoundMs !== null);
  const firstSound = await page.evaluate(() => window.orvello.playback().firstSoundMs);
  await page.click('#stop');
  const text = readFileSync(piece, 'utf8');
  const page_ = await page.evaluate(async (t, n) => {
    let best = Infinity;
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      await window.orvello.render(t);
      best = Math.min(best, performance.now() - t0);
    }
    return best;
  }, text, runs);
  console.log(`fm.orv render: page ${page_.toFixed(0)} ms, program ${native.toFixed(0)} ms ` +
    `(best of ${runs}); page / program = ${(page_ / native).toFixed(2)}`);
  console.log(`load to ready ${readyMs.toFixed(0)} ms; load to first sound (Play pressed when ready) ` +
    `${firstSound.toFixed(0)} ms; Play to first sound ${(firstSound - pressedMs).toFixed(0)} ms`);
} finally {
  await browser.close();
  server.kill();
}
