// The playground in headless chromium against scripts/serve-web: byte-identical renders of every
// example, playing what was typed, warnings that move the cursor, share links, WAV download.
// Usage: node web/test/browser.test.mjs   (after scripts/bootstrap-web and scripts/bootstrap)

import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';
import {readWav} from '../src/wav.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const program = process.env.ORVELLO2WAV || join(root, 'build', 'orvello2wav');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const artifacts = join(root, 'build-web', 'test');
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let server;
let address;
let browser;
let page;
const pageErrors = [];

// The name of a file that appears in dir, waiting for the browser to finish it.
async function waitForDownload(dir, name) {
  for (let i = 0; i < 100; i++) {
    if (readdirSync(dir).includes(name)) return name;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  assert.fail(`no download ${name} in ${dir}`);
}

// Runs body(dir) with the page's downloads going to a new directory, removed afterwards.
async function withDownloads(prefix, body) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
    await body(dir);
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// Puts examples/hello.orv into the editor; returns its text and the program's WAV of it, made in dir.
async function showHello(dir) {
  const file = join(root, 'examples', 'hello.orv');
  const out = join(dir, 'expected');
  execFileSync(program, ['--fast', '-o', out, file], {stdio: 'ignore'});
  const text = readFileSync(file, 'utf8');
  await page.evaluate((s) => window.orvello.setText(s), text);
  return {text, wav: `${out}.wav`};
}

async function openPage(url) {
  const p = await browser.newPage();
  p.on('pageerror', (e) => pageErrors.push(`${url}: ${e.message}`));
  p.on('console', (m) => { if (m.type() === 'error') pageErrors.push(`${url}: console: ${m.text()}`); });
  await p.setViewport({width: 1400, height: 860});
  await p.goto(url);
  await p.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 20000});
  return p;
}

before(async () => {
  assert.ok(existsSync(program), `the program is missing: ${program} (run scripts/bootstrap)`);
  server = spawn(join(root, 'scripts', 'serve-web'), ['0'], {stdio: ['ignore', 'pipe', 'inherit']});
  address = await new Promise((ok, fail) => {
    server.stdout.once('data', (d) => ok(String(d).trim()));
    server.once('exit', (code) => fail(new Error(`serve-web exited with ${code}`)));
  });
  assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
    ignoreDefaultArgs: ['--mute-audio'],
  });
  page = await openPage(address);
  mkdirSync(artifacts, {recursive: true});
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
});

test('every example renders to the bytes of the program', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'orvello-web-'));
  try {
    const examples = readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.orv')).sort();
    assert.ok(examples.length > 0);
    for (const name of examples) {
      const file = join(root, 'examples', name);
      const out = join(scratch, name.replace(/\.orv$/, ''));
      execFileSync(program, ['--fast', '-o', out, file], {stdio: 'ignore'});
      const expected = sha256(readFileSync(`${out}.wav`));
      const text = readFileSync(file, 'utf8');
      const got = await page.evaluate(async (t) => {
        const r = await window.orvello.render(t);
        const digest = await crypto.subtle.digest('SHA-256', r.wav);
        return {hash: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join(''),
          totalMs: r.totalMs, warnings: r.warnings.length, isBytes: r.wav instanceof Uint8Array};
      }, text);
      assert.equal(got.hash, expected, name);
      assert.ok(got.isBytes && got.totalMs > 0, name);
    }
  } finally {
    rmSync(scratch, {recursive: true, force: true});
  }
});

test('typing into the editor and pressing Play sounds', async () => {
  await page.click('.cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  const typed = 't150 l8 o5 cdefgab<c2 ; l2 o3 c g c';
  await page.keyboard.type(typed);
  assert.equal(await page.evaluate(() => window.orvello.text()), typed);
  await page.click('#play');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 0.3, {timeout: 10000});
  const first = await page.evaluate(() => window.orvello.playback());
  await new Promise((ok) => setTimeout(ok, 300));
  const later = await page.evaluate(() => window.orvello.playback());
  assert.equal(later.contextState, 'running');
  assert.ok(later.contextTime > first.contextTime, 'the AudioContext advances');
  assert.ok(later.position > first.position, 'the position advances');
  assert.ok(first.firstSoundMs !== null);
  // The position bar moves playback.
  await page.$eval('#position', (bar) => {
    bar.value = '2000';
    bar.dispatchEvent(new Event('input'));
  });
  const moved = await page.evaluate(() => window.orvello.playback().position);
  assert.ok(moved > 1.9 && moved < 2.1, `position after the move: ${moved}`);
  await page.click('#stop');
  assert.equal((await page.evaluate(() => window.orvello.playback())).playing, false);
});

test('a long piece sounds while it is still being rendered', async () => {
  // Three quarters of an hour in two tracks: seconds of rendering, thousands of chunks, the
  // first sound long before the end.
  await page.evaluate(() => window.orvello.setText('t240 /:12000 l32 o5 cdefgab :/ ; /:3000 l8 o3 cg :/'));
  await page.click('#play');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 0.1, {timeout: 10000});
  const early = await page.evaluate(() => window.orvello.playback());
  assert.equal(early.rendering, true, 'playback started before the render finished');
  // The audio clock keeps going while chunks pile up: with every chunk handed to the audio
  // graph at once it crawled at a tenth of real time. The bound leaves room for a busy machine.
  await new Promise((ok) => setTimeout(ok, 1500));
  const before = await page.evaluate(() => window.orvello.playback());
  const wallStart = Date.now();
  await new Promise((ok) => setTimeout(ok, 1500));
  const later = await page.evaluate(() => window.orvello.playback());
  const wall = (Date.now() - wallStart) / 1000;
  assert.ok(later.contextTime - before.contextTime > 0.5 * wall,
    `the AudioContext advanced ${(later.contextTime - before.contextTime).toFixed(2)} s in ${wall.toFixed(2)} s`);
  await page.click('#stop');
  assert.equal((await page.evaluate(() => window.orvello.playback())).rendering, false);
});

test('clicking a warning puts the cursor at its position', async () => {
  // An unknown command on line 2 at column 5, and one after a character outside the BMP and
  // a Japanese one (columns count characters, not UTF-16 units or bytes).
  const cases = [
    {text: 'l8 cdef\ncde y gab\n', line: 2, column: 5},
    {text: '/* 𝄞 音 */ c\n  \u3000e 𝄞 k c\n', line: 2, column: 8},
  ];
  for (const c of cases) {
    await page.evaluate((s) => window.orvello.setText(s), c.text);
    const warnings = await page.evaluate(async (s) => (await window.orvello.render(s)).warnings, c.text);
    assert.equal(warnings.length, 1, JSON.stringify(warnings));
    assert.deepEqual([warnings[0].line, warnings[0].column], [c.line, c.column], warnings[0].text);
    // The list follows the editor a moment after the text changes.
    const where = `${c.line}:${c.column}`;
    await page.waitForFunction((w) => [...document.querySelectorAll('#warnings li.clickable .where')]
      .some((e) => e.textContent.startsWith(w)), {timeout: 5000}, where);
    await page.click('#warnings li.clickable');
    assert.deepEqual(await page.evaluate(() => window.orvello.cursor()), {line: c.line, column: c.column});
    const atCursor = await page.evaluate(() => {
      const {line, column} = window.orvello.cursor();
      return [...window.orvello.text().split('\n')[line - 1]][column - 1];
    });
    assert.match(atCursor, /[yk]/);
  }
});

test('solo and mute give the program\'s --solo and --mute files', () => withDownloads('orvello-mix-', async (dir) => {
  const text = 'l8 o5 cdefgab<c ; l4 o3 c g c g ; l2 o4 e g\n';
  const piece = join(dir, 'mix.orv');
  writeFileSync(piece, text);
  await page.evaluate((s) => window.orvello.setText(s), text);
  await page.waitForFunction(() => document.querySelectorAll('#mix li').length === 3, {timeout: 5000});
  const cases = [
    {buttons: ['#mix li:nth-child(2) .solo'], args: ['--solo', '2']},
    {buttons: ['#mix li:nth-child(1) .mute', '#mix li:nth-child(3) .mute'], args: ['--mute', '1,3']},
    {buttons: [], args: []},
  ];
  for (const [i, c] of cases.entries()) {
    await page.click('#mix-reset');
    for (const b of c.buttons) await page.click(b);
    execFileSync(program, ['--fast', ...c.args, '-o', join(dir, `expected${i}`), piece], {stdio: 'ignore'});
    await page.click('#wav');
    const name = await waitForDownload(dir, 'piece.wav');
    assert.equal(sha256(readFileSync(join(dir, name))), sha256(readFileSync(join(dir, `expected${i}.wav`))),
      c.args.join(' ') || 'the whole mix');
    rmSync(join(dir, name));
  }
  await page.click('#mix-reset');
}));

test('the track view draws the notes, a click selects a note\'s text, sounding notes are marked', async () => {
  const text = 't60 o5 c1 e2 ;\nl2 o3 g >c';
  await page.evaluate((s) => window.orvello.setText(s), text);
  await page.waitForFunction(() => window.orvello.notes().length === 4, {timeout: 5000});
  const notes = await page.evaluate(() => window.orvello.notes());
  assert.deepEqual(notes.map((n) => [n.track, n.start, n.end, n.note, n.text]),
    [[1, 0, 4, 60, 'c1'], [2, 0, 2, 43, 'g'], [2, 2, 4, 24, 'c'], [1, 4, 6, 64, 'e2']]);
  // Higher notes of a lane sit higher; later notes further right; lanes go down by track.
  const [c1, g, , e2note] = notes;
  assert.ok(e2note.box.y < c1.box.y && e2note.box.x > c1.box.x && g.box.y > c1.box.y);
  const canvas = await page.$('#tracks');
  const e2 = e2note.box;
  await canvas.click({offset: {x: e2.x + e2.w / 2, y: e2.y + e2.h / 2}});
  assert.equal(await page.evaluate(() => window.orvello.selection()), 'e2');
  await page.click('#play');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 0.5, {timeout: 10000});
  assert.deepEqual((await page.evaluate(() => window.orvello.sounding())).sort(), ['c1', 'g']);
  await page.click('#stop');
});

test('a share link brings the piece back', async () => {
  const pieces = ['#TITLE 朝の歌 ★\nt120 l8 cdefgab<c ; /* second */ o3 c1',
    Array.from({length: 200}, (_, i) => `/:2 o${i % 6} cde :/`).join(' ')];
  for (const text of pieces) {
    const link = await page.evaluate((s) => window.orvello.shareLink(s), text);
    assert.ok(link.startsWith(address) && /#piece=[A-Za-z0-9_-]+$/.test(link), link.slice(0, 80));
    const other = await openPage(link);
    assert.equal(await other.evaluate(() => window.orvello.text()), text);
    await other.close();
  }
  // A damaged fragment leaves the default piece and says so.
  const damaged = await openPage(`${address}#piece=@@notbase64`);
  assert.match(await damaged.$eval('#status', (e) => e.textContent), /no readable piece|Ready/);
  assert.ok((await damaged.evaluate(() => window.orvello.text())).length > 0);
  await damaged.close();
});

test('Open reads a file into the editor and Save writes the text back', () => withDownloads('orvello-files-', async (dir) => {
  const text = '#TITLE Saved Song\n/* 音 */ t100 l8 cdef ; o3 c1\n';
  writeFileSync(join(dir, 'in.orv'), text);
  const input = await page.$('#file');
  await input.uploadFile(join(dir, 'in.orv'));
  await page.waitForFunction((t) => window.orvello.text() === t, {timeout: 5000}, text);
  // The name comes from the title once the piece has been rendered.
  await page.click('#wav');
  await waitForDownload(dir, 'Saved_Song.wav');
  await page.click('#save');
  const saved = await waitForDownload(dir, 'Saved_Song.orv');
  assert.equal(readFileSync(join(dir, saved), 'utf8'), text);
}));

test('the WAV download is the program\'s file', () => withDownloads('orvello-dl-', async (dir) => {
  const hello = await showHello(dir);
  await page.click('#wav');
  const got = await waitForDownload(dir, 'Hello.wav');
  assert.equal(sha256(readFileSync(join(dir, got))), sha256(readFileSync(hello.wav)));
}));

test('the FLAC download is the program\'s FLAC file and decodes to the samples of its WAV', () => withDownloads('orvello-dl-', async (dir) => {
  const hello = await showHello(dir);
  await page.click('#flac');
  const flacPath = join(dir, await waitForDownload(dir, 'Hello.flac'));
  const expected = join(dir, 'expected.flac');
  execFileSync(program, ['--fast', '-o', expected, join(root, 'examples', 'hello.orv')], {stdio: 'ignore'});
  assert.equal(sha256(readFileSync(flacPath)), sha256(readFileSync(expected)));
  execFileSync('flac', ['-t', '-s', '-w', flacPath], {stdio: ['ignore', 'ignore', 'pipe']});
  execFileSync('flac', ['-d', '-s', '-f', '--force-raw-format', '--endian=little', '--sign=signed',
    '-o', join(dir, 'got.raw'), flacPath], {stdio: ['ignore', 'ignore', 'pipe']});
  assert.ok(Buffer.from(readWav(readFileSync(hello.wav)).data).equals(readFileSync(join(dir, 'got.raw'))),
    'decoded samples differ');
  // The API encodes the same file from a render's WAV.
  const apiDigest = await page.evaluate(async (s) => {
    const flac = await window.orvello.flac((await window.orvello.render(s)).wav, {title: 'Hello'});
    return [...new Uint8Array(await crypto.subtle.digest('SHA-256', flac))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
  }, hello.text);
  assert.equal(apiDigest, sha256(readFileSync(flacPath)));
}));

test('screenshot while an example plays, and no page errors', async () => {
  await page.select('#examples', 'fm.orv');
  await page.click('#play');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 2, {timeout: 10000});
  await page.screenshot({path: join(artifacts, 'playground.png')});
  await page.click('#stop');
  assert.deepEqual(pageErrors, []);
});
