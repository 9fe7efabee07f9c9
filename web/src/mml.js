// MML syntax highlighting for the editor: comments, tags, macros, notes, commands, numbers.

import {StreamLanguage} from '@codemirror/language';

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
    if (stream.sol() && stream.match(/^#[A-Za-z][A-Za-z0-9_-]*(@\d+)?/)) {
      // A tag's words are text; a definition in braces goes on as numbers.
      if (!/\{/.test(stream.string)) state.inTag = true;
      return 'meta';
    }
    if (state.inTag) {
      stream.skipToEnd();
      state.inTag = false;
      return 'string';
    }
    if (stream.match(/^\$[A-Za-z_][A-Za-z0-9_#+()]*/)) return 'variableName';
    if (stream.match(/^[a-gA-G][#+-]*/)) return 'keyword';
    if (stream.match(/^[rR]/)) return 'atom';
    if (stream.match(/^@[A-Za-z]*/)) return 'typeName';
    if (stream.match(/^%?-?\d+(\.\d+)?\.*/)) return 'number';
    if (stream.eat(';')) return 'separator';
    if (stream.match(/^(\/:|:\/|[[\]{}<>()&*/=,])/)) return 'operator';
    if (stream.match(/^[A-Za-z]/)) return 'propertyName';
    stream.next();
    return null;
  },
  // A tag only counts at the start of its line: a new line before one gets no indentation,
  // and a "#" typed into a line's indentation takes the indentation away. Other lines keep
  // the indentation of the line before.
  indent: (state, textAfter) => (textAfter.startsWith('#') ? 0 : null),
  languageData: {commentTokens: {block: {open: '/*', close: '*/'}}, indentOnInput: /^\s*#$/},
});
