// The playground as a daily editor, in headless chromium against scripts/serve-web: the Share
// button, edits while it plays, the position bar, shortcuts, kept text, warnings in the editor and
// in the browser's language, the peak line, play from the cursor, indentation, the track view, the
// phone layout, accessibility, offline use.
// Usage: node web/test/editor.test.mjs   (after scripts/bootstrap-web and scripts/bootstrap)

import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {address, browser, openPage, page, pageErrors, program, renderedDigest, root, sha256, trackViewPixel, usePage} from './page.mjs';

usePage();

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
  // A piece a little short of a minute (59.97 s with its release) is told as the minute it
  // rounds to, not as 0:60.0.
  await page.evaluate(() => window.orvello.setText('t120 c%10938'));
  await page.waitForFunction(() => document.getElementById('time').textContent === '0:00.0 / 1:00.0', {timeout: 5000});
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
  // The same selection with the Loop switch on plays again and again; turned off, it ends at the
  // selection's end again, not at the piece's.
  await page.click('#loop');
  await page.click('#play-cursor');
  await page.waitForFunction(() => (window.orvello.playback().position ?? 0) > 0.6, {timeout: 10000});
  await page.waitForFunction(() => (window.orvello.playback().position ?? 1) < 0.5, {timeout: 5000});
  assert.equal(await page.evaluate(() => window.orvello.playback().playing), true, 'the selection loops');
  await page.click('#loop');
  await page.waitForFunction(() => !window.orvello.playback().playing, {timeout: 5000});
  const ended = await page.$eval('#position', (e) => Number(e.value) / 1000);
  assert.ok(ended >= 0.75 && ended < 1, `the selection, no longer looping, ended at ${ended}`);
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
test('the track view: a ruler in bars and seconds, zoom, lanes named for their first sound, the chosen note, muted lanes', async () => {
  await page.setViewport({width: 1400, height: 860});
  await page.evaluate(() => window.orvello.setText('t120 c1 t60 c1 ; @14-1 o3 c2 d2 ; @0-2 r1 e1'));
  await page.waitForFunction(() => window.orvello.notes().length === 5, {timeout: 5000});
  const pixel = (x, y) => trackViewPixel(page, x, y);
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
  // + and - do the same in the track view.
  await page.focus('#tracks');
  await page.keyboard.press('+');
  assert.equal((await page.evaluate(() => window.orvello.trackView())).scale, 2 * view.scale);
  await page.keyboard.press('-');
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
  // Down and Up go to the nearest note of the lane below and back above.
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => window.orvello.selection()), 'c2');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => window.orvello.selection()), 'c');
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
    const digest = await renderedDigest(p, hello);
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
test('no page errors', () => {
  assert.deepEqual(pageErrors, []);
});
