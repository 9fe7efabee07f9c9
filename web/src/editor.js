// The MML editor: CodeMirror with the language, its colours, the marks of sounding notes,
// the warnings as diagnostics, and places given as lines and columns.

import {Compartment, EditorState, StateEffect, StateField} from '@codemirror/state';
import {Decoration, EditorView, keymap, lineNumbers, highlightActiveLine, drawSelection} from '@codemirror/view';
import {defaultKeymap, history, historyKeymap} from '@codemirror/commands';
import {HighlightStyle, syntaxHighlighting, bracketMatching, indentOnInput} from '@codemirror/language';
import {lintGutter, setDiagnostics} from '@codemirror/lint';
import {searchKeymap} from '@codemirror/search';
import {tags} from '@lezer/highlight';
import {mml} from './mml.js';

const highlight = HighlightStyle.define([
  {tag: tags.comment, color: '#8d9ab0', fontStyle: 'italic'},
  {tag: tags.string, color: '#d8dee9'},
  {tag: tags.meta, color: '#c792ea', fontWeight: 'bold'},
  {tag: tags.variableName, color: '#f78c6c'},
  {tag: tags.keyword, color: '#82aaff', fontWeight: 'bold'},
  {tag: tags.atom, color: '#89ddff'},
  {tag: tags.typeName, color: '#ffcb6b'},
  {tag: tags.number, color: '#c3e88d'},
  {tag: tags.separator, color: '#ff6e85', fontWeight: 'bold'},
  {tag: tags.operator, color: '#89ddff'},
  {tag: tags.propertyName, color: '#f07178'},
  {tag: tags.invalid, color: '#ff5370', fontStyle: 'italic'},
]);

// Marks on the text of the notes that sound now.
const setSounding = StateEffect.define();
const soundingMark = Decoration.mark({class: 'cm-sounding'});
const soundingField = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) if (e.is(setSounding)) marks = e.value;
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// keys: CodeMirror key bindings that come before the editor's own; onChange(update) for
// every change of the text, onCursor(update) for every move of the selection.
export function createEditor({parent, doc, keys, onChange, onCursor}) {
  // Long lines wrap where the screen is narrow (a phone), so that nothing is cut off.
  const narrow = matchMedia('(max-width: 700px)');
  const wrapping = new Compartment();
  const lines = () => (narrow.matches ? EditorView.lineWrapping : []);
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        lineNumbers(), lintGutter(), history(), drawSelection(), highlightActiveLine(), bracketMatching(),
        mml, indentOnInput(), syntaxHighlighting(highlight), soundingField, wrapping.of(lines()),
        keymap.of([...keys, ...defaultKeymap, ...historyKeymap, ...searchKeymap]),
        EditorView.updateListener.of((u) => {
          if (u.docChanged) onChange(u);
          if (u.selectionSet || u.docChanged) onCursor(u);
        }),
        EditorView.contentAttributes.of({'aria-label': 'MML text'}),
        EditorView.theme({}, {dark: true}),
      ],
    }),
  });
  narrow.addEventListener('change', () => view.dispatch({effects: wrapping.reconfigure(lines())}));
  return new Editor(view);
}

class Editor {
  constructor(view) {
    this.view = view;
  }

  text() {
    return this.view.state.doc.toString();
  }

  // Replaces the whole text as one change, which Undo takes back.
  setText(t) {
    this.view.dispatch({changes: {from: 0, to: this.view.state.doc.length, insert: t}, selection: {anchor: 0}});
  }

  // A line and column from 1 (the column in characters, as the engine counts them) as an
  // offset in the editor, clamped to the text.
  offsetOf(line, column) {
    const doc = this.view.state.doc;
    const l = doc.line(Math.min(Math.max(line, 1), doc.lines));
    let at = l.from;
    for (let c = 1; c < column && at < l.to; c++) at += l.text.codePointAt(at - l.from) > 0xffff ? 2 : 1;
    return Math.min(at, l.to);
  }

  // The cursor as a line and column from 1, the column in characters.
  cursor() {
    const at = this.view.state.selection.main.head;
    const line = this.view.state.doc.lineAt(at);
    return {line: line.number, column: [...line.text.slice(0, at - line.from)].length + 1};
  }

  // The main selection as offsets.
  selection() {
    const {from, to, head} = this.view.state.selection.main;
    return {from, to, head};
  }

  slice(from, to) {
    return this.view.state.doc.sliceString(from, to);
  }

  select(anchor, head = anchor, focus = true) {
    this.view.dispatch({selection: {anchor, head}, scrollIntoView: true});
    if (focus) this.view.focus();
  }

  // ranges: [{from, to}] of the notes that sound, in any order.
  markSounding(ranges) {
    const marks = ranges.filter((r) => r.to > r.from).sort((a, b) => a.from - b.from)
      .map((r) => soundingMark.range(r.from, r.to));
    this.view.dispatch({effects: setSounding.of(Decoration.set(marks, true))});
  }

  // diagnostics: [{from, to, message}], shown underlined with the message on hover and a
  // mark in the gutter.
  showDiagnostics(diagnostics) {
    const length = this.view.state.doc.length;
    this.view.dispatch(setDiagnostics(this.view.state, diagnostics.map((d) => ({
      from: Math.min(d.from, length), to: Math.min(d.to, length), severity: 'warning', message: d.message}))));
  }
}
