// The playground in headless chromium against scripts/serve-web: byte-identical renders of every
// example, playing what was typed and what is edited while it plays, warnings in the list and in
// the editor, play from the cursor, the track view, kept text, share links, downloads, the phone
// layout, offline use, accessibility.
// Usage: node web/test/browser.test.mjs   (after scripts/bootstrap-web and scripts/bootstrap)

import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, spawnSync, execFileSync} from 'node:child_process';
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

async function openPage(url, viewport = {width: 1400, height: 860}) {
  const p = await browser.newPage();
  p.on('pageerror', (e) => pageErrors.push(`${url}: ${e.message}`));
  p.on('console', (m) => { if (m.type() === 'error') pageErrors.push(`${url}: console: ${m.text()}`); });
  await p.setViewport(viewport);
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

// Piece after piece in the page's one engine instance, each example then all again in the other order
// (pieces that define timbres and waves and pieces that rely on the defaults, in turn).
test('every example renders to the bytes of the program, piece after piece in one engine', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'orvello-web-'));
  try {
    const examples = readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.orv')).sort();
    assert.ok(examples.length > 0);
    const expected = new Map();
    let lastJob = 0;
    for (const name of [...examples, ...[...examples].reverse()]) {
      const file = join(root, 'examples', name);
      if (!expected.has(name)) {
        const out = join(scratch, name.replace(/\.orv$/, ''));
        execFileSync(program, ['--fast', '-o', out, file], {stdio: 'ignore'});
        expected.set(name, sha256(readFileSync(`${out}.wav`)));
      }
      const text = readFileSync(file, 'utf8');
      const got = await page.evaluate(async (t) => {
        const r = await window.orvello.render(t);
        const digest = await crypto.subtle.digest('SHA-256', r.wav);
        return {hash: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join(''),
          totalMs: r.totalMs, warnings: r.warnings.length, isBytes: r.wav instanceof Uint8Array, engine: r.engine};
      }, text);
      assert.equal(got.hash, expected.get(name), name);
      assert.ok(got.isBytes && got.totalMs > 0, name);
      // The instance counts the pieces it compiled: a fresh one would start again.
      assert.equal(got.engine.instances, 1, name);
      assert.ok(got.engine.jobs > lastJob, `${name}: job ${got.engine.jobs} after ${lastJob}`);
      lastJob = got.engine.jobs;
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
    await page.waitForFunction((w) => [...document.querySelectorAll('#warnings button.warning .where')]
      .some((e) => e.textContent.startsWith(w)), {timeout: 5000}, where);
    await page.click('#warnings button.warning');
    assert.deepEqual(await page.evaluate(() => window.orvello.cursor()), {line: c.line, column: c.column});
    const atCursor = await page.evaluate(() => {
      const {line, column} = window.orvello.cursor();
      return [...window.orvello.text().split('\n')[line - 1]][column - 1];
    });
    assert.match(atCursor, /[yk]/);
  }
});

test('include lines read the examples and the files opened in the page, and say so otherwise', () => withDownloads('orvello-include-', async (dir) => {
  // An example, by name: no warning.
  const plain = await page.evaluate(async () => (await window.orvello.render('#INCLUDE "timbres.orv"\n$bell c\n')).warnings);
  assert.deepEqual(plain, []);
  // A file opened in the page, with a mistake of its own, and one the page does not have.
  const mine = '$mine=l8 o6;\nc k\n';
  writeFileSync(join(dir, 'mine.orv'), mine);
  await (await page.$('#file')).uploadFile(join(dir, 'mine.orv'));
  await page.waitForFunction((t) => window.orvello.text() === t, {timeout: 5000}, mine);
  const text = '#INCLUDE "mine.orv"\n$mine d e\n#INCLUDE "gone.orv"\n';
  await page.evaluate((t) => window.orvello.setText(t), text);
  await page.waitForFunction(() => document.querySelectorAll('#warnings .where').length === 2, {timeout: 5000});
  const shown = await page.evaluate(() => [...document.querySelectorAll('#warnings .warning')]
    .map((w) => [w.querySelector('.where').textContent, w.querySelector('.text').textContent]));
  assert.deepEqual(shown.map(([where]) => where), ['mine.orv:2:3 track 1', '3:1']);
  assert.ok(shown[0][1].endsWith('(included from 1:1)'), shown[0][1]);
  assert.match(shown[1][1], /'gone\.orv' is not found.*The page includes its examples and the files opened in it/);
  // Each is marked in the editor at its include line; a click on the first goes there.
  await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange').length === 2, {timeout: 5000});
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.cm-lintRange')].map((e) => e.textContent)),
    ['#INCLUDE "mine.orv"', '#INCLUDE "gone.orv"']);
  await page.click('#warnings button.warning');
  assert.deepEqual(await page.evaluate(() => window.orvello.cursor()), {line: 1, column: 1});
  // The page's render is the program's for the same files.
  writeFileSync(join(dir, 'piece.orv'), text);
  execFileSync(program, ['--fast', '-o', join(dir, 'piece'), join(dir, 'piece.orv')], {stdio: 'ignore'});
  const got = await page.evaluate(async (t) => {
    const digest = await crypto.subtle.digest('SHA-256', (await window.orvello.render(t)).wav);
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  }, text);
  assert.equal(got, sha256(readFileSync(join(dir, 'piece.wav'))));
}));

test('solo and mute give the program\'s --solo and --mute files', () => withDownloads('orvello-mix-', async (dir) => {
  const text = 'l8 o5 cdefgab<c ; l4 o3 c g c g ; l2 o4 e g\n';
  const piece = join(dir, 'mix.orv');
  writeFileSync(piece, text);
  await page.evaluate((s) => window.orvello.setText(s), text);
  await page.waitForFunction(() => document.querySelectorAll('#mix li').length === 3, {timeout: 5000});
  // Each download is named for what it holds, its size in the status.
  const cases = [
    {buttons: ['#mix li:nth-child(2) .solo'], args: ['--solo', '2'], name: 'piece.solo-2.wav'},
    {buttons: ['#mix li:nth-child(1) .mute', '#mix li:nth-child(3) .mute'], args: ['--mute', '1,3'], name: 'piece.mute-1,3.wav'},
    {buttons: [], args: [], name: 'piece.wav'},
  ];
  for (const [i, c] of cases.entries()) {
    await page.click('#mix-reset');
    for (const b of c.buttons) await page.click(b);
    execFileSync(program, ['--fast', ...c.args, '-o', join(dir, `expected${i}`), piece], {stdio: 'ignore'});
    await page.click('#wav');
    const name = await waitForDownload(dir, c.name);
    const size = readFileSync(join(dir, name)).length;
    assert.equal(await page.$eval('#status', (e) => e.textContent), `${c.name}: ${(size / 1024).toFixed(1)} KB`);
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
  // A damaged fragment leaves the kept text as it was and says so.
  const damaged = await openPage(`${address}#piece=@@notbase64`);
  assert.match(await damaged.$eval('#notice', (e) => (e.hidden ? '' : e.textContent)), /no readable piece/);
  assert.equal(await damaged.evaluate(() => window.orvello.text()),
    await damaged.evaluate(() => localStorage.getItem('orvello.text')));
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

test('the WAV download is the program\'s file, named for what it holds', () => withDownloads('orvello-dl-', async (dir) => {
  const hello = await showHello(dir);
  await page.click('#wav');
  const got = await waitForDownload(dir, 'Hello.wav');
  assert.equal(sha256(readFileSync(join(dir, got))), sha256(readFileSync(hello.wav)));
  await page.click('#mix li:nth-child(2) .solo');
  await page.click('#wav');
  const solo = await waitForDownload(dir, 'Hello.solo-2.wav');
  execFileSync(program, ['--fast', '--solo', '2', '-o', join(dir, 'solo'), join(root, 'examples', 'hello.orv')], {stdio: 'ignore'});
  assert.equal(sha256(readFileSync(join(dir, solo))), sha256(readFileSync(join(dir, 'solo.wav'))));
  await page.click('#mix-reset');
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
  // A piece with an artist and a comment of two lines: the same tags as the program's file.
  const chips = join(root, 'examples', 'chips.orv');
  await page.select('#examples', 'chips.orv');
  await page.click('#flac');
  const chipsFlac = join(dir, await waitForDownload(dir, 'Cartridge.flac'));
  execFileSync(program, ['--fast', '-o', join(dir, 'chips.flac'), chips], {stdio: 'ignore'});
  assert.equal(sha256(readFileSync(chipsFlac)), sha256(readFileSync(join(dir, 'chips.flac'))));
}));

// Replaces the editor's text by typing, as a user would.
async function typeText(p, t) {
  await p.click('.cm-content');
  await p.keyboard.down('Control');
  await p.keyboard.press('KeyA');
  await p.keyboard.up('Control');
  await p.keyboard.press('Backspace');
  await p.keyboard.type(t);
}

// The program's peak line for a piece (after its log's date and time).
function programLevel(text) {
  const run = spawnSync(program, ['--fast', '--stdout', '-'], {input: text, maxBuffer: 1 << 30});
  return String(run.stderr).split('\n').map((l) => l.replace(/^\S+ \S+ /, '')).find((l) => l.startsWith('peak '));
}

test('the Share button puts the link in the address and the clipboard, and it brings the piece back', async () => {
  await page.browserContext().overridePermissions(address.replace(/\/$/, ''), ['clipboard-read', 'clipboard-sanitized-write']);
  const text = '#TITLE Shared ♪\nt100 l8 cdefgab<c ; o3 c1';
  await page.evaluate((s) => window.orvello.setText(s), text);
  const errorsBefore = pageErrors.length;
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Link copied', {timeout: 5000});
  const link = await page.evaluate(() => location.href);
  assert.match(link, /#piece=[A-Za-z0-9_-]+$/);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  const other = await openPage(link);
  assert.equal(await other.evaluate(() => window.orvello.text()), text);
  await other.close();
  assert.deepEqual(pageErrors.slice(errorsBefore), []);
  // An edit afterwards: the address no longer names the text.
  await page.click('.cm-content');
  await page.keyboard.type('c');
  assert.ok(!(await page.evaluate(() => location.href)).includes('#piece='));
});

test('an edit while playing updates the warnings, the track view and the time within a second', async () => {
  const hello = readFileSync(join(root, 'examples', 'hello.orv'), 'utf8');
  await page.evaluate((s) => window.orvello.setText(s), hello);
  await page.click('#play');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 0.3, {timeout: 10000});
  const before = await page.evaluate(() => ({notes: window.orvello.notes().length, time: document.getElementById('time').textContent}));
  await page.click('.cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type(' c d e f k');
  const typed = Date.now();
  await page.waitForFunction((n) => window.orvello.notes().length === n + 4 &&
    [...document.querySelectorAll('#warnings .text')].some((e) => e.textContent.includes("'k'")),
  {timeout: 1000}, before.notes);
  const after = await page.evaluate(() => ({notes: window.orvello.notes(), time: document.getElementById('time').textContent,
    playback: window.orvello.playback()}));
  console.log(`# edit while playing: warnings and track view ${Date.now() - typed} ms after the last key`);
  assert.deepEqual(after.notes.filter((n) => n.track === 2).slice(-4).map((n) => n.text), ['c', 'd', 'e', 'f']);
  assert.notEqual(after.time.split(' / ')[1], before.time.split(' / ')[1], 'the total time follows');
  assert.equal(after.playback.playing, true, 'it plays on');
  await page.click('#stop');
});

test('Play starts at the position bar, times stay within the piece, the end goes back to the start', async () => {
  await page.evaluate(() => window.orvello.setText('t120 l4 o5 c d e f g a b >c'));
  await page.waitForFunction(() => window.orvello.notes().length === 8, {timeout: 5000});
  const total = (await page.$eval('#time', (e) => e.textContent)).split(' / ')[1];
  // Twenty steps of the bar's keyboard: 2 s.
  await page.focus('#position');
  for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowRight');
  assert.equal(await page.$eval('#time', (e) => e.textContent), `0:02.0 / ${total}`);
  await page.click('#play');
  await page.waitForFunction(() => window.orvello.playback().position !== null, {timeout: 10000});
  const start = await page.evaluate(() => window.orvello.playback().position);
  assert.ok(start >= 2 && start < 2.4, `started at ${start}`);
  // Near the end and past it the time stays within the piece; then it stops at the start.
  await page.$eval('#position', (bar) => {
    bar.value = String(bar.max - 200);
    bar.dispatchEvent(new Event('input'));
  });
  const seen = new Set();
  while ((await page.evaluate(() => window.orvello.playback().playing))) {
    seen.add(await page.$eval('#time', (e) => e.textContent));
    await new Promise((ok) => setTimeout(ok, 50));
  }
  assert.ok(seen.size > 1);
  for (const t of seen) assert.ok(t.split(' / ')[0] <= total, t);
  assert.equal(await page.$eval('#time', (e) => e.textContent), `0:00.0 / ${total}`);
});

test('shortcuts work wherever the focus is; Stop keeps the position for the next Play', async () => {
  await page.evaluate(() => window.orvello.setText('t120 l4 o5 c d e f g a b >c'));
  await page.focus('#save');
  await page.keyboard.down('Control');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 0.5, {timeout: 10000});
  await page.focus('#examples');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.orvello.playback().playing), false);
  const stoppedAt = await page.$eval('#position', (e) => Number(e.value) / 1000);
  assert.ok(stoppedAt >= 0.5, `stopped at ${stoppedAt}`);
  await page.click('#play');
  await page.waitForFunction(() => window.orvello.playback().position !== null, {timeout: 10000});
  const again = await page.evaluate(() => window.orvello.playback().position);
  assert.ok(Math.abs(again - stoppedAt) < 0.4, `stopped at ${stoppedAt}, played on from ${again}`);
  await page.click('#stop');
});

test('the text is kept over a reload; an example replaces unsaved text with an Undo', async () => {
  const mine = `/* mine ${Date.now()} */ t90 cdef`;
  await typeText(page, mine);
  await page.waitForFunction((t) => localStorage.getItem('orvello.text') === t, {timeout: 5000}, mine);
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 20000});
  assert.equal(await page.evaluate(() => window.orvello.text()), mine);
  await page.select('#examples', 'chips.orv');
  assert.equal(await page.evaluate(() => window.orvello.text()), readFileSync(join(root, 'examples', 'chips.orv'), 'utf8'));
  assert.match(await page.$eval('#notice', (e) => (e.hidden ? '' : e.textContent)), /chips\.orv replaced your text/);
  await page.click('#notice-undo');
  assert.equal(await page.evaluate(() => window.orvello.text()), mine);
  // An example over an example needs no notice.
  await page.select('#examples', 'chips.orv');
  await page.click('#notice-close');
  await page.select('#examples', 'hello.orv');
  assert.equal(await page.$eval('#notice', (e) => e.hidden), true);
});

test('a text the browser refuses to keep is reported', async () => {
  const p = await openPage(address);
  try {
    // The origin's storage filled up, in pieces of a million characters.
    await p.evaluate(() => {
      const piece = 'x'.repeat(1 << 20);
      for (let i = 0; i < 100; i++) {
        try { localStorage.setItem(`fill${i}`, piece); } catch { break; }
      }
    });
    await p.evaluate(() => window.orvello.setText(`/* ${'y'.repeat(1 << 20)} */ c`));
    await p.waitForFunction(() => /does not keep this text/.test(document.getElementById('notice').textContent) &&
      !document.getElementById('notice').hidden, {timeout: 5000});
  } finally {
    // A short text is what the page keeps as it closes.
    await p.evaluate(() => {
      window.orvello.setText('c');
      Object.keys(localStorage).filter((k) => k.startsWith('fill')).forEach((k) => localStorage.removeItem(k));
    });
    await p.close();
  }
});

test('warnings are underlined at their line and column with a gutter mark, in the browser\'s language', async () => {
  const p = await browser.newPage();
  p.on('pageerror', (e) => pageErrors.push(`ja: ${e.message}`));
  // A Japanese browser.
  const cdp = await p.createCDPSession();
  await cdp.send('Emulation.setUserAgentOverride', {userAgent: await browser.userAgent(), acceptLanguage: 'ja-JP,ja'});
  await p.setViewport({width: 1400, height: 860});
  await p.goto(address);
  await p.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 20000});
  await p.evaluate(() => localStorage.removeItem('orvello.lang'));
  await p.reload();
  await p.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 20000});
  assert.equal(await p.evaluate(() => navigator.language), 'ja-JP');
  await p.evaluate(() => window.orvello.setText('l8 cdef\ncde y gab\n'));
  await p.waitForSelector('.cm-lintRange', {timeout: 5000});
  const mark = await p.evaluate(() => {
    const range = document.querySelector('.cm-lintRange');
    const line = range.closest('.cm-line');
    return {text: range.textContent, line: [...document.querySelectorAll('.cm-line')].indexOf(line) + 1,
      before: line.textContent.slice(0, line.textContent.indexOf(range.textContent)),
      // The line number beside the gutter's mark.
      gutter: (() => {
        const top = document.querySelector('.cm-lint-marker').getBoundingClientRect().top;
        return [...document.querySelectorAll('.cm-lineNumbers .cm-gutterElement')]
          .find((e) => Math.abs(e.getBoundingClientRect().top - top) < 4)?.textContent;
      })()};
  });
  assert.deepEqual([mark.text, mark.line, [...mark.before].length + 1, mark.gutter], ['y', 2, 5, '2']);
  const ja = "対応していないコマンド 'y' があります。";
  assert.equal(await p.$eval('#warnings .text', (e) => e.textContent), ja);
  // The message on hover, in the same language.
  const box = await (await p.$('.cm-lintRange')).boundingBox();
  await p.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await p.waitForSelector('.cm-tooltip-lint', {timeout: 5000});
  assert.equal(await p.$eval('.cm-tooltip-lint', (e) => e.textContent), ja);
  // The switch, kept for the next visit.
  await p.select('#lang', 'en');
  assert.equal(await p.$eval('#warnings .text', (e) => e.textContent), "unsupported command 'y'");
  assert.equal(await p.evaluate(() => localStorage.getItem('orvello.lang')), 'en');
  await p.close();
});

test('a warning inside a macro names its call as the program\'s warning line does, in both languages', async () => {
  const text = '$a = c k;\n$b = d $a;\nl8 $b e\n';
  for (const lang of ['en', 'ja']) {
    const run = spawnSync(program, ['--check', '--lang', lang, '-'], {input: text});
    // "<stdin>:L:C: TEXT (track N) (in $a, ...)": the page shows the track beside the place.
    const line = String(run.stderr).split('\n').find((l) => l.startsWith('<stdin>:'));
    const [, where, rest] = /^<stdin>:(\d+:\d+): (.*)$/.exec(line);
    await page.evaluate((s) => window.orvello.setText(s), text);
    await page.select('#lang', lang);
    await page.waitForFunction((w) => document.querySelector('#warnings .where')?.textContent.startsWith(w), {timeout: 5000}, where);
    const track = lang === 'en' ? / \(track \d+\)/ : /（トラック \d+）/;
    assert.equal(await page.$eval('#warnings .text', (e) => e.textContent), rest.replace(track, ''));
  }
  await page.select('#lang', 'en');
});

test('the peak and clipping line after a render is the program\'s', async () => {
  const hello = readFileSync(join(root, 'examples', 'hello.orv'), 'utf8');
  const loud = Array.from({length: 6}, () => 'v15 @1 o3 c1').join(' ; ');
  for (const [text, clips] of [[hello, false], [loud, true]]) {
    await page.evaluate((s) => window.orvello.setText(s), text);
    const expected = programLevel(text);
    assert.equal(/clipped/.test(expected), clips, expected);
    await page.waitForFunction((l) => document.getElementById('level').textContent === l, {timeout: 10000}, expected);
    assert.equal(await page.$eval('#level', (e) => e.classList.contains('clipping')), clips);
  }
});

test('Play from the cursor starts at its note\'s time; the selection plays from its first note to its last', async () => {
  await typeText(page, 't240 l4 o5 c d e f g a b >c');
  await page.waitForFunction(() => window.orvello.notes().length === 8, {timeout: 5000});
  const notes = await page.evaluate(() => window.orvello.notes());
  const f = notes.find((n) => n.text === 'f');
  assert.equal(f.start, 0.75);
  // The cursor into "f", with the keyboard.
  await page.keyboard.press('Home');
  const offset = 't240 l4 o5 c d e f'.length - 1;
  for (let i = 0; i < offset; i++) await page.keyboard.press('ArrowRight');
  assert.deepEqual(await page.evaluate(() => window.orvello.cursor()), {line: 1, column: offset + 1});
  await page.click('#play-cursor');
  await page.waitForFunction(() => window.orvello.playback().position !== null, {timeout: 10000});
  const start = await page.evaluate(() => window.orvello.playback().position);
  assert.ok(start >= f.start && start < f.start + 0.3, `started at ${start}`);
  await page.click('#stop');
  // "d e" selected: from 0.25 s to the end of e at 0.75 s, then it stops.
  await page.click('.cm-content');
  await page.keyboard.press('Home');
  for (let i = 0; i < 't240 l4 o5 c '.length; i++) await page.keyboard.press('ArrowRight');
  await page.keyboard.down('Shift');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => window.orvello.selection()), 'd e');
  await page.click('#play-cursor');
  await page.waitForFunction(() => window.orvello.playback().position !== null, {timeout: 10000});
  const from = await page.evaluate(() => window.orvello.playback().position);
  assert.ok(from >= 0.25 && from < 0.55, `selection started at ${from}`);
  await page.waitForFunction(() => !window.orvello.playback().playing, {timeout: 5000});
  const end = await page.$eval('#position', (e) => Number(e.value) / 1000);
  assert.ok(end >= 0.75 && end < 1, `selection ended at ${end}`);
});

test('no auto-indent moves a tag off its line start; other lines keep their indentation', async () => {
  await typeText(page, '  /* a comment */\n#TITLE Kept\n  c d\ne');
  assert.equal(await page.evaluate(() => window.orvello.text()), '  /* a comment */\n#TITLE Kept\n  c d\n  e');
  // Enter before a tag on an indented line leaves the tag at its line start (the blank before
  // it stays behind).
  await page.evaluate(() => window.orvello.setText('  c #TITLE Late'));
  await page.click('.cm-content');
  await page.keyboard.press('End');
  for (let i = 0; i < '#TITLE Late'.length; i++) await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.orvello.text()), '  c \n#TITLE Late');
});

// Where playback is, every 50 ms for `ms`.
async function positions(ms) {
  const seen = [];
  for (const until = Date.now() + ms; Date.now() < until;) {
    const p = await page.evaluate(() => window.orvello.playback().position);
    if (p !== null) seen.push(p);
    await new Promise((ok) => setTimeout(ok, 50));
  }
  return seen;
}

// Positions that play [start, end) again and again: they come back to its start, and after
// the first time there they stay inside it.
function loopsIn(seen, start, end) {
  const back = seen.findIndex((p, i) => i > 0 && p < seen[i - 1] - 0.1);
  assert.ok(back > 0, `never back at the start: ${seen.map((p) => p.toFixed(2)).join(' ')}`);
  for (const p of seen.slice(back)) assert.ok(p >= start - 0.01 && p <= end + 0.06, `${p} outside ${start}-${end}`);
}

test('the Loop switch plays the piece\'s loop, the track view shows it, a region dragged along the ruler loops, the download is the program\'s --loops 2 file', () => withDownloads('orvello-loop-', async (dir) => {
  // A beat of intro, a loop of half a second: the switch plays the second pass again and again.
  await page.evaluate(() => window.orvello.setText('t240 l8 o5 @1 c4 ! c e g e ;\nl4 o3 @2 c ! c g\n'));
  await page.waitForFunction(() => window.orvello.loop().piece !== null, {timeout: 5000});
  assert.deepEqual(await page.evaluate(() => window.orvello.loop().piece), {start: 0.25, pass: 0.5, linedUp: true});
  const view = await page.evaluate(() => window.orvello.trackView());
  const pixel = (x, y) => page.$eval('#tracks', (c, px, py) => {
    const d = c.getContext('2d').getImageData(Math.round(px * devicePixelRatio), Math.round(py * devicePixelRatio), 1, 1).data;
    return `#${[...d.slice(0, 3)].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  }, x, y);
  // The marker's line between the lanes, where the loop starts.
  assert.equal(await pixel(view.origin + 0.25 * view.scale + 1, 30 + 48 + 3), '#78dca0');
  await page.click('#loop');
  assert.equal(await page.$eval('#loop', (e) => e.getAttribute('aria-pressed')), 'true');
  await page.click('#play');
  await page.waitForFunction(() => window.orvello.playback().position > 0.3, {timeout: 10000});
  assert.deepEqual(await page.evaluate(() => window.orvello.loop().playing), {start: 33075, end: 55125});
  loopsIn(await positions(2000), 0.75, 1.25);
  await page.click('#stop');

  // A drag along the ruler from 0.5 s to 1 s: that region loops.
  const box = await page.$eval('#tracks', (c) => {
    const r = c.getBoundingClientRect();
    return {x: r.left, y: r.top};
  });
  const at = (t) => box.x + view.origin + t * view.scale;
  await page.mouse.move(at(0.5), box.y + 10);
  await page.mouse.down();
  await page.mouse.move(at(0.75), box.y + 10, {steps: 4});
  await page.mouse.move(at(1), box.y + 10, {steps: 4});
  await page.mouse.up();
  const region = await page.evaluate(() => window.orvello.loop().region);
  assert.ok(Math.abs(region.start - 0.5) < 2 / view.scale && Math.abs(region.end - 1) < 2 / view.scale,
    JSON.stringify(region));
  await page.click('#play');
  await page.waitForFunction(() => window.orvello.playback().position !== null, {timeout: 10000});
  loopsIn(await positions(2000), region.start, region.end);
  await page.click('#stop');
  // A click on the ruler clears it.
  await page.mouse.click(at(0.5), box.y + 10);
  assert.equal(await page.evaluate(() => window.orvello.loop().region), null);

  // With the switch on, the downloads of a piece with a loop are the program's --loops 2 files.
  const file = join(root, 'examples', 'loop.orv');
  await page.evaluate((t) => window.orvello.setText(t), readFileSync(file, 'utf8'));
  await page.click('#wav');
  const wav = await waitForDownload(dir, 'Loop.loops-2.wav');
  execFileSync(program, ['--loops', '2', '-o', join(dir, 'expected.wav'), file], {stdio: 'ignore'});
  assert.equal(sha256(readFileSync(join(dir, wav))), sha256(readFileSync(join(dir, 'expected.wav'))));
  await page.click('#flac');
  const flac = await waitForDownload(dir, 'Loop.loops-2.flac');
  execFileSync(program, ['--loops', '2', '-o', join(dir, 'expected.flac'), file], {stdio: 'ignore'});
  assert.equal(sha256(readFileSync(join(dir, flac))), sha256(readFileSync(join(dir, 'expected.flac'))));
  await page.click('#loop');
  assert.equal(await page.$eval('#loop', (e) => e.getAttribute('aria-pressed')), 'false');
}));

test('the track view: a ruler in bars and seconds, zoom, lanes named for their first sound, the chosen note, muted lanes', async () => {
  await page.setViewport({width: 1400, height: 860});
  await page.evaluate(() => window.orvello.setText('t120 c1 t60 c1 ; @14-1 o3 c2 d2 ; @0-2 r1 e1'));
  await page.waitForFunction(() => window.orvello.notes().length === 5, {timeout: 5000});
  // The pixel at (x, y) of the canvas, as #rrggbb.
  const pixel = (x, y) => page.$eval('#tracks', (c, px, py) => {
    const d = c.getContext('2d').getImageData(Math.round(px * devicePixelRatio), Math.round(py * devicePixelRatio), 1, 1).data;
    return `#${[...d.slice(0, 3)].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  }, x, y);
  const view = await page.evaluate(() => window.orvello.trackView());
  assert.deepEqual(view.bars, [0, 2, 6]);
  assert.deepEqual(view.names, ['T1 pulse @3', 'T2 FM @14-1', 'T3 sine @0-2']);
  // Bar lines where the bars start, the seconds' marks under them (ruler rows at y 8 and 26).
  for (const t of view.bars) assert.equal(await pixel(view.origin + t * view.scale, 2), '#3a4660', `bar at ${t} s`);
  assert.equal(await pixel(view.origin + 1 * view.scale, 27), '#8b96ad', 'the mark of 1 s');
  // Zoom in doubles the scale; zoom out goes back to the whole piece.
  await page.click('#zoom-in');
  assert.equal((await page.evaluate(() => window.orvello.trackView())).scale, 2 * view.scale);
  await page.click('#zoom-out');
  assert.equal((await page.evaluate(() => window.orvello.trackView())).scale, view.scale);
  // The note at the cursor is outlined.
  const text = await page.evaluate(() => window.orvello.text());
  await page.click('.cm-content');
  await page.keyboard.press('Home');
  for (let i = 0; i < text.indexOf('d2') + 1; i++) await page.keyboard.press('ArrowRight');
  const d2 = (await page.evaluate(() => window.orvello.notes())).find((n) => n.text === 'd2');
  assert.equal(d2.selected, true);
  assert.equal(await pixel(d2.box.x + d2.box.w / 2, d2.box.y - 1), '#ffffff');
  // Muting track 2 dims its notes, not the others.
  const c1 = (await page.evaluate(() => window.orvello.notes())).find((n) => n.track === 1);
  const colourOf = (n) => pixel(n.box.x + n.box.w / 2, n.box.y + n.box.h / 2);
  assert.equal(await colourOf(d2), '#5fa8ff');
  await page.click('#mix li:nth-child(2) .mute');
  assert.equal(await colourOf(d2), '#33506f');
  assert.equal(await colourOf(c1), '#5fa8ff');
  await page.click('#mix-reset');
});

test('at 390 x 844: one column, the editor full width, a compact toolbar, the actions behind the menu', async () => {
  const p = await openPage(address, {width: 390, height: 844});
  const layout = await p.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return {editor: box('editor'), side: box('side'), header: document.querySelector('header').getBoundingClientRect().toJSON(),
      actions: getComputedStyle(document.getElementById('actions')).display,
      scroll: document.documentElement.scrollWidth};
  });
  assert.ok(layout.editor.width >= 350, `editor ${layout.editor.width} px wide`);
  assert.ok(layout.side.top >= layout.editor.bottom - 1 && layout.side.width >= 350, 'the side panel below the editor');
  assert.ok(layout.header.height <= 90, `header ${layout.header.height} px tall`);
  assert.equal(layout.scroll, 390, 'nothing wider than the screen');
  assert.equal(layout.actions, 'none');
  await p.click('#more');
  assert.equal(await p.$eval('#more', (e) => e.getAttribute('aria-expanded')), 'true');
  assert.notEqual(await p.$eval('#actions', (e) => getComputedStyle(e).display), 'none');
  assert.ok((await p.$eval('#wav', (e) => e.getBoundingClientRect().width)) > 0);
  // Long lines wrap instead of running off the screen.
  await p.evaluate(() => window.orvello.setText('c d e f g a b '.repeat(20)));
  assert.ok(await p.$eval('.cm-content', (e) => e.scrollWidth <= e.clientWidth + 1));
  await p.close();
});

test('axe-core finds no serious or critical violations, wide and on a phone', async () => {
  for (const size of [{width: 1400, height: 860}, {width: 390, height: 844}]) {
    const p = await openPage(address, size);
    await p.evaluate(() => window.orvello.setText('l8 cdef ; cde y gab'));
    await p.waitForSelector('#warnings button.warning', {timeout: 5000});
    if (size.width < 700) await p.click('#more');
    await p.addScriptTag({path: join(root, 'web', 'node_modules', 'axe-core', 'axe.min.js')});
    const violations = await p.evaluate(async () => (await window.axe.run(document))
      .violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => `${n.target.join(' ')} (${n.failureSummary})`).join(', ')}`));
    assert.deepEqual(violations, [], `at ${size.width} px`);
    await p.close();
  }
});

test('every control is reached with Tab and works from the keyboard', async () => {
  await page.evaluate(() => window.orvello.setText('t240 l8 o5 cdef ; o3 c2 y'));
  await page.waitForFunction(() => document.querySelector('#warnings button.warning .where')?.textContent.startsWith('1:25'),
    {timeout: 5000});
  await page.focus('#play');
  const reached = new Set();
  for (let i = 0; i < 40; i++) {
    reached.add(await page.evaluate(() => {
      const e = document.activeElement;
      return e.id || e.getAttribute('aria-label') || e.className;
    }));
    await page.keyboard.press('Tab');
  }
  for (const control of ['play', 'play-cursor', 'stop', 'loop', 'position', 'examples', 'open', 'save', 'wav', 'flac', 'share',
    'zoom-out', 'zoom-in', 'tracks', 'mix-reset', 'Mute track 1', 'Solo track 2', 'lang', 'warning']) {
    assert.ok(reached.has(control), `${control} is not reached with Tab: ${[...reached].join(' ')}`);
  }
  // Enter on Play plays, Escape stops; Space on a mute button presses it.
  await page.focus('#play');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.orvello.playback().playing, {timeout: 5000});
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.orvello.playback().playing), false);
  await page.focus('#mix li:nth-child(1) .mute');
  await page.keyboard.press('Space');
  assert.equal(await page.$eval('#mix li:nth-child(1) .mute', (e) => e.getAttribute('aria-pressed')), 'true');
  await page.keyboard.press('Space');
  // Enter on a warning puts the cursor at it.
  await page.focus('#warnings button.warning');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.orvello.cursor()), {line: 1, column: 25});
  // The arrow keys in the track view choose notes in order of time, selecting their text.
  await page.focus('#tracks');
  await page.keyboard.press('ArrowRight');
  const first = await page.evaluate(() => window.orvello.selection());
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual([first, await page.evaluate(() => window.orvello.selection())], ['c', 'd']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tracks');
});

test('offline after the first load: a reload still renders and plays, and the page can be installed', async () => {
  // Installable (the browser's own check; a page of the default profile, not a private one).
  const cdp = await page.createCDPSession();
  assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  // A server of its own, stopped once the page has loaded, and a fresh profile.
  const own = spawn(join(root, 'scripts', 'serve-web'), ['0'], {stdio: ['ignore', 'pipe', 'inherit']});
  const at = await new Promise((ok) => own.stdout.once('data', (d) => ok(String(d).trim())));
  const context = await browser.createBrowserContext();
  try {
    const p = await context.newPage();
    p.on('pageerror', (e) => pageErrors.push(`offline: ${e.message}`));
    await p.goto(at);
    await p.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 20000});
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 10000});
    await p.setOfflineMode(true);
    own.kill();
    await new Promise((ok) => own.once('exit', ok));
    await p.reload();
    await p.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 20000});
    const hello = readFileSync(join(root, 'examples', 'hello.orv'), 'utf8');
    const digest = await p.evaluate(async (t) => {
      const r = await window.orvello.render(t);
      return [...new Uint8Array(await crypto.subtle.digest('SHA-256', r.wav))].map((b) => b.toString(16).padStart(2, '0')).join('');
    }, hello);
    const scratch = mkdtempSync(join(tmpdir(), 'orvello-offline-'));
    try {
      execFileSync(program, ['--fast', '-o', join(scratch, 'hello'), join(root, 'examples', 'hello.orv')], {stdio: 'ignore'});
      assert.equal(digest, sha256(readFileSync(join(scratch, 'hello.wav'))));
    } finally {
      rmSync(scratch, {recursive: true, force: true});
    }
    await p.evaluate((t) => window.orvello.setText(t), hello);
    await p.click('#play');
    await p.waitForFunction(() => (window.orvello.playback().position ?? 0) > 0.3, {timeout: 10000});
    await p.click('#stop');
  } finally {
    own.kill();
    await context.close();
  }
});

test('screenshot while an example plays, and no page errors', async () => {
  await page.select('#examples', 'fm.orv');
  await page.click('#play');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 2, {timeout: 10000});
  await page.screenshot({path: join(artifacts, 'playground.png')});
  await page.click('#stop');
  assert.deepEqual(pageErrors, []);
});
