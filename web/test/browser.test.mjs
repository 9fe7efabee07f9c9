// The playground in headless chromium against scripts/serve-web: byte-identical renders of every
// example, playing what was typed, a long piece while it renders, warnings in the list, include
// lines, solo and mute, the track view's notes, share links, opening and saving files, downloads,
// the loop switch (the daily editor's tests are in editor.test.mjs).
// Usage: node web/test/browser.test.mjs   (after scripts/bootstrap-web and scripts/bootstrap)

import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {readWav} from '../src/wav.js';
import {address, artifacts, openPage, page, pageErrors, program, renderedDigest, root, sha256, trackViewPixel, usePage} from './page.mjs';

usePage();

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
  // A click on the bar, a third of the way along, moves playback to the place it sets there.
  const bar = await (await page.$('#position')).boundingBox();
  await page.mouse.click(bar.x + bar.width / 3, bar.y + bar.height / 2);
  const set = await page.$eval('#position', (e) => ({value: Number(e.value) / 1000, max: Number(e.max) / 1000}));
  assert.ok(set.value > 0.2 * set.max && set.value < 0.45 * set.max, `the bar at ${set.value} of ${set.max} s`);
  const clicked = await page.evaluate(() => window.orvello.playback().position);
  assert.ok(Math.abs(clicked - set.value) < 0.1, `position after the click: ${clicked}, the bar at ${set.value}`);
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
  assert.equal(await renderedDigest(page, text), sha256(readFileSync(join(dir, 'piece.wav'))));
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
  // The Open button, through the file chooser it opens.
  const [chooser] = await Promise.all([page.waitForFileChooser({timeout: 5000}), page.click('#open')]);
  await chooser.accept([join(dir, 'in.orv')]);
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
  const pixel = (x, y) => trackViewPixel(page, x, y);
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

  // From the keyboard: [ at the chosen note starts the region there, ] at a later one ends it
  // after that note, and the player loops it; Delete clears it.
  const chosen = async () => (await page.evaluate(() => window.orvello.notes())).find((n) => n.selected);
  await page.focus('#tracks');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  const first = await chosen();
  await page.keyboard.press('[');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  const last = await chosen();
  await page.keyboard.press(']');
  assert.ok(first.start < last.end, `${first.text} at ${first.start}, ${last.text} ending at ${last.end}`);
  assert.deepEqual(await page.evaluate(() => window.orvello.loop().region), {start: first.start, end: last.end});
  assert.deepEqual(await page.evaluate(() => window.orvello.loop().playing),
    {start: Math.round(first.start * 44100), end: Math.round(last.end * 44100)});
  await page.keyboard.press('Delete');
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

test('screenshot while an example plays, and no page errors', async () => {
  await page.select('#examples', 'fm.orv');
  await page.click('#play');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 2, {timeout: 10000});
  await page.screenshot({path: join(artifacts, 'playground.png')});
  await page.click('#stop');
  assert.deepEqual(pageErrors, []);
});
