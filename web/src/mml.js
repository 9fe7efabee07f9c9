// MML syntax highlighting for the editor: comments, tags, macros, notes, commands, numbers.

import {StreamLanguage} from '@codemirror/language';
import {commands} from './mmlsyntax.js';

// The commands' names come from the command table (mmlsyntax.js); how comments, macros,
// numbers and the marks between arguments are written is the language's own.
const namesOf = (section) => commands.filter((c) => c.section === section).flatMap((c) => c.names);
// An alternation of names, longest first, each blank between words any run of blanks.
const alternation = (names) => [...names].sort((a, b) => b.length - a.length)
  .map((n) => n.replace(/[\\^$.*+?()[\]{}|/]/g, '\\$&').replace(/ /g, '\\s+')).join('|');
const word = (n) => /^[a-z]/i.test(n);

const tagNames = namesOf('Tag');
// A tag of the language, with its number where it ends in "@" ("#OPM@1").
const tag = new RegExp(`^(?:${alternation(tagNames)})(?:(?<=@)\\d+|(?![A-Za-z0-9_]))`);
const anyTag = /^#[A-Za-z][A-Za-z0-9_-]*/;
const at = new RegExp(`^@(?:${alternation(namesOf('At').filter((n) => n !== '@' && n !== "@'").map((n) => n.slice(1)))})?`, 'i');
const letters = namesOf('Letter').filter((n) => n !== '@');
const notes = commands.find((c) => c.section === 'Letter' && c.names.includes('c')).names;
const note = new RegExp(`^(?:${alternation(notes)})[#+-]*`, 'i');
const rest = /^r/i;
const letterCommand = new RegExp(`^(?:${alternation(letters.filter((n) => word(n) && !notes.includes(n) && n !== 'r'))})`, 'i');
// The marks among the commands and the repeats; ":/" closes a repeat, and "&", "*", "=", ",",
// "{" and "}" join notes and write macros and arguments.
const mark = new RegExp(`^(?:${alternation([...letters.filter((n) => !word(n) && n !== ';'), ...namesOf('Repeat'), ':/'])}|[&*{}=,])`);

export const mml = StreamLanguage.define({
  name: 'mml',
  startState: () => ({inComment: false, inQuote: false, inTag: false}),
  copyState: (s) => ({...s}),
  token(stream, state) {
    if (state.inComment) {
      if (stream.skipTo('*/')) {
        stream.pos += 2;
        state.inComment = false;
      } else {
        stream.skipToEnd();
      }
      return 'comment';
    }
    if (state.inQuote) {
      if (stream.skipTo('`')) {
        stream.next();
        state.inQuote = false;
      } else {
        stream.skipToEnd();
      }
      return 'comment';
    }
    if (stream.sol()) state.inTag = false;
    if (stream.eatSpace()) return null;
    if (stream.match('/*')) {
      state.inComment = true;
      return 'comment';
    }
    if (stream.eat('`')) {
      state.inQuote = true;
      return 'comment';
    }
    if (stream.sol() && stream.peek() === '#') {
      // A tag's words are text; a definition in braces goes on as numbers. A tag that is not
      // the language's is marked, its words too.
      const known = stream.match(tag);
      if (!known && !stream.match(anyTag)) stream.next();
      if (!/\{/.test(stream.string)) state.inTag = true;
      return known ? 'meta' : 'invalid';
    }
    if (state.inTag) {
      stream.skipToEnd();
      state.inTag = false;
      return 'string';
    }
    if (stream.match(/^\$[A-Za-z_][A-Za-z0-9_#+()]*/)) return 'variableName';
    // A macro's parameter in its body.
    if (stream.match(/^%[A-Za-z_][A-Za-z0-9_]*/)) return 'variableName';
    if (stream.match(note)) return 'keyword';
    if (stream.match(rest)) return 'atom';
    if (stream.match(/^@'[A-Za-z]*'/) || stream.match(at)) return 'typeName';
    if (stream.match(/^%?-?\d+(\.\d+)?\.*/)) return 'number';
    if (stream.eat(';')) return 'separator';
    if (stream.match(mark)) return 'operator';
    if (stream.match(letterCommand)) return 'propertyName';
    // Not a command: the compiler warns of it.
    if (stream.match(/^[A-Za-z]/)) return 'invalid';
    stream.next();
    return null;
  },
  // A tag only counts at the start of its line: a new line before one gets no indentation,
  // and a "#" typed into a line's indentation takes the indentation away. Other lines keep
  // the indentation of the line before.
  indent: (state, textAfter) => (textAfter.startsWith('#') ? 0 : null),
  languageData: {commentTokens: {block: {open: '/*', close: '*/'}}, indentOnInput: /^\s*#$/},
});
