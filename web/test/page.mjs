// What the browser tests share: the program, scripts/serve-web and headless chromium with the
// playground open (started before a file's tests, stopped after them), the page's errors, and
// what the tests read off it: a pixel of the track view, the digest of a render.

import {after, before} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {createHash} from 'node:crypto';
import {existsSync, mkdirSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const program = process.env.ORVELLO2WAV || join(root, 'build', 'orvello2wav');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
export const artifacts = join(root, 'build-web', 'test');
export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The pixel at (x, y) of the page's track view (canvas pixels), as #rrggbb.
export const trackViewPixel = (p, x, y) => p.$eval('#tracks', (c, px, py) => {
  const d = c.getContext('2d').getImageData(Math.round(px * devicePixelRatio), Math.round(py * devicePixelRatio), 1, 1).data;
  return `#${[...d.slice(0, 3)].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}, x, y);

// The SHA-256 (hex) of the WAV file the page's automation API renders of text.
export const renderedDigest = (p, text) => p.evaluate(async (t) => {
  const digest = await crypto.subtle.digest('SHA-256', (await window.orvello.render(t)).wav);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}, text);

let server;
// The page's address, the browser and the page the tests share (set once the tests start).
export let address;
export let browser;
export let page;
export const pageErrors = [];

export async function openPage(url, viewport = {width: 1400, height: 860}) {
  const p = await browser.newPage();
  p.on('pageerror', (e) => pageErrors.push(`${url}: ${e.message}`));
  p.on('console', (m) => { if (m.type() === 'error') pageErrors.push(`${url}: console: ${m.text()}`); });
  await p.setViewport(viewport);
  await p.goto(url);
  await p.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 20000});
  return p;
}

// The server, the browser and the page for the tests of the importing file.
export function usePage() {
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
}
