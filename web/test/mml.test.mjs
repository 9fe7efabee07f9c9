// The page's highlighting: every command of the command table in its colour, the kinds of text apart, and the examples.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readdirSync, readFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {StringStream} from '@codemirror/language';
import {mml} from '../src/mml.js';
import {commands} from '../src/mmlsyntax.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// Each token of text as [text, style], line by line as the editor reads it.
function tokens(text) {
  const parser = mml.streamParser;
  const state = parser.startState(2);
  const out = [];
  for (const line of text.split('\n')) {
    const stream = new StringStream(line, 4, 2);
    while (!stream.eol()) {
      const style = parser.token(stream, state);
      assert.ok(stream.pos > stream.start, `the editor moves on in "${line}"`);
      out.push([stream.current(), style]);
      stream.start = stream.pos;
    }
  }
  return out;
}

// A command of the table as a piece writes it, and the colour it has.
function written(section, name, row) {
  switch (section) {
    case 'Tag':
      if (name.endsWith('@')) return [`${name}1{4 5}`, `${name}1`, 'meta'];
      return [row.arguments ? `${name} 1` : name, name, 'meta'];
    case 'At':
      return name === "@'" ? ["@'a' c", "@'a'", 'typeName'] : [`${name}1 c`, name, 'typeName'];
    case 'Comment':
      return name === '/*' ? ['/* x */', '/*', 'comment'] : ['`x`', '`', 'comment'];
    case 'Repeat':
      return [`c ${name} d`, name, 'operator'];
    default: {
      const style = row.names.includes('c') ? 'keyword' : name === 'r' ? 'atom' : name === ';' ? 'separator'
        : name === '@' ? 'typeName' : /^[a-z]/.test(name) ? 'propertyName' : 'operator';
      return [`${name}2 c`, name, style];
    }
  }
}

test('every command of the table is highlighted as one, in upper case too', () => {
  for (const row of commands) {
    for (const name of row.names) {
      const [text, first, style] = written(row.section, name, row);
      const got = tokens(text).find(([t]) => t.trim() !== '' && !(row.section === 'Repeat' && t === 'c'));
      assert.deepEqual(got, [first, style], `${row.section} ${name} in "${text}"`);
      if (row.section === 'Letter' || row.section === 'At') {
        const upper = tokens(text.toUpperCase()).find(([t]) => t.trim() !== '');
        assert.deepEqual(upper, [first.toUpperCase(), style], `${name} in "${text.toUpperCase()}"`);
      }
    }
  }
});

test('the kinds of text apart, and what is not the language marked', () => {
  const got = tokens('$riff{x} = l8 c+4. %x @e1,10 @mh2 @xy k ns-2 ! ;\n#TITLE Song /* no */\n#OCTAVE REVERSE\n' +
    '#TITEL Song\n#\n/* a\nb */ `q` @\'a\' r /:2 g :/ $riff{d}');
  const style = (text) => got.filter(([t]) => t === text).map(([, s]) => s);
  assert.deepEqual(style('$riff'), ['variableName', 'variableName']);
  assert.deepEqual(style('c+'), ['keyword']);
  assert.deepEqual(style('4.'), ['number']);
  assert.deepEqual(style('%x'), ['variableName']);
  assert.deepEqual(style('@e'), ['typeName']);
  assert.deepEqual(style('@mh'), ['typeName']);
  // "@x" is a command; "y" after it is not, nor is "k".
  assert.deepEqual(style('@x'), ['typeName']);
  assert.deepEqual(style('y'), ['invalid']);
  assert.deepEqual(style('k'), ['invalid']);
  assert.deepEqual(style('ns'), ['propertyName']);
  assert.deepEqual(style('!'), ['operator']);
  assert.deepEqual(style(';'), ['separator']);
  assert.deepEqual(style('#TITLE'), ['meta']);
  assert.deepEqual(style('Song /* no */'), ['string']);
  assert.deepEqual(style('#OCTAVE REVERSE'), ['meta']);
  assert.deepEqual(style('#TITEL'), ['invalid']);
  assert.deepEqual(style('#'), ['invalid']);
  assert.deepEqual(style('b */'), ['comment']);
  assert.deepEqual(style("@'a'"), ['typeName']);
  assert.deepEqual(style('r'), ['atom']);
  assert.deepEqual(style('/:'), ['operator']);
  assert.deepEqual(style(':/'), ['operator']);
});

// The examples are written without a mistake: nothing in them is marked, and every token but
// blanks has its colour.
test('the examples', () => {
  const dir = join(root, 'examples');
  const pieces = readdirSync(dir).filter((f) => f.endsWith('.orv'));
  assert.ok(pieces.length >= 6);
  for (const f of pieces) {
    const text = readFileSync(join(dir, f), 'utf8');
    const got = tokens(text);
    assert.equal(got.map(([t]) => t).join(''), text.split('\n').join(''), `${f}: the tokens cover the text`);
    for (const [t, s] of got) {
      assert.notEqual(s, 'invalid', `${f}: "${t}"`);
      if (s === null) assert.match(t, /^\s*$/, `${f}: "${t}" has a colour`);
    }
  }
});
