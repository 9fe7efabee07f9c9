// The extension as packaged: its manifest, commands and grammar; the grammar's tokens on the examples, read by vscode-textmate.
import {execFileSync} from 'node:child_process';
import {readFileSync, readdirSync} from 'node:fs';
import {createRequire} from 'node:module';
import {dirname, join} from 'node:path';
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const ext = join(root, 'editors', 'vscode');
const vsix = process.argv[2] ?? join(root, 'build-editor', 'orvello.vsix');
const require = createRequire(join(ext, 'package.json'));
const tm = require('vscode-textmate');
const onig = require('vscode-oniguruma');

const manifest = JSON.parse(readFileSync(join(ext, 'package.json'), 'utf8'));

test('the package holds the manifest, the client and its library, the grammar and the language configuration', () => {
  const list = execFileSync('python3', ['-c', 'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))', vsix], {encoding: 'utf8'});
  for (const f of ['extension/package.json', 'extension/extension.js', 'extension/syntaxes/orvello.tmLanguage.json',
    'extension/language-configuration.json', 'extension/node_modules/vscode-languageclient/package.json']) {
    assert.ok(list.split('\n').includes(f), `${f} is in the package`);
  }
  assert.ok(!list.includes('node_modules/@vscode/vsce/'), 'the packaging tool stays out');
});

test('every command of the manifest is registered by the client, and only those', () => {
  const source = readFileSync(join(ext, 'extension.js'), 'utf8');
  const registered = [...source.matchAll(/'(orvello\.[A-Za-z]+)': /g)].map((m) => m[1]).sort();
  assert.deepEqual(manifest.contributes.commands.map((c) => c.command).sort(), registered);
  assert.deepEqual(manifest.contributes.languages[0].extensions, ['.orv', '.mml']);
  assert.equal(manifest.contributes.grammars[0].scopeName, 'source.orvello');
});

const registry = new tm.Registry({
  onigLib: (async () => {
    await onig.loadWASM(readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer);
    return {createOnigScanner: (p) => new onig.OnigScanner(p), createOnigString: (s) => new onig.OnigString(s)};
  })(),
  loadGrammar: async () => tm.parseRawGrammar(readFileSync(join(ext, 'syntaxes', 'orvello.tmLanguage.json'), 'utf8'), 'orvello.tmLanguage.json'),
});

// Each token of text as [text, innermost scope].
async function tokens(text) {
  const grammar = await registry.loadGrammar('source.orvello');
  let stack = tm.INITIAL;
  const out = [];
  for (const line of text.split('\n')) {
    const r = grammar.tokenizeLine(line, stack);
    for (const t of r.tokens) out.push([line.slice(t.startIndex, t.endIndex), t.scopes[t.scopes.length - 1]]);
    stack = r.ruleStack;
  }
  return out;
}

test('the grammar names each kind of text', async () => {
  const got = await tokens('$riff{x} = l8 c+4. %x @e1,10 @mh2 ;\n#TITLE Song /* no */\n/* a\nb */ `q` @\'a\' r /:2 g :/ $riff{d}');
  const scope = (text) => got.filter(([t]) => t === text).map(([, s]) => s);
  assert.deepEqual(scope('riff'), ['entity.name.function.macro.orvello']);
  assert.deepEqual(scope('$riff'), ['variable.other.macro.orvello']);
  assert.deepEqual(scope('c+'), ['keyword.other.note.orvello']);
  assert.deepEqual(scope('4.'), ['constant.numeric.orvello']);
  assert.deepEqual(scope('%x'), ['variable.parameter.orvello']);
  assert.deepEqual(scope('@e'), ['support.function.at.orvello']);
  assert.deepEqual(scope('@mh'), ['support.function.at.orvello']);
  assert.deepEqual(scope("@'a'"), ['support.function.at.orvello']);
  assert.deepEqual(scope('#TITLE'), ['keyword.other.tag.orvello']);
  assert.deepEqual(scope(' Song /* no */'), ['string.unquoted.tag.orvello']);
  assert.match(got.find(([t]) => t.startsWith('b'))[1], /^comment\.block\.orvello/);
  assert.match(got.find(([t]) => t.startsWith('q'))[1], /^comment\.block\.backquote/);
  assert.deepEqual(scope('/:'), ['keyword.control.repeat.orvello']);
  assert.deepEqual(scope(';'), ['punctuation.terminator.track.orvello']);
});

// On every example: comments, tags and macros are where the text has them,
// and no letter of the music goes unnamed.
test('the examples', async () => {
  const dir = join(root, 'examples');
  const pieces = readdirSync(dir).filter((f) => f.endsWith('.orv'));
  assert.ok(pieces.length >= 6);
  for (const f of pieces) {
    const text = readFileSync(join(dir, f), 'utf8');
    const got = await tokens(text);
    assert.equal(got.map(([t]) => t).join(''), text.split('\n').join(''), `${f}: the tokens cover the text`);
    for (const [t, s] of got) {
      if (s === 'source.orvello') assert.match(t, /^[\s]*$/, `${f}: "${t}" is named`);
      if (/^#[A-Z]/.test(t)) assert.match(s, /tag|import/, `${f}: ${t}`);
      if (t.startsWith('/*')) assert.match(s, /^comment/, `${f}: ${t}`);
    }
  }
});
