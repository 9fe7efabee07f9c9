// The compiler's warnings in the page: the list and the editor's marks, in English or
// Japanese (the engine gives both texts of every warning).

export const LANGUAGES = {en: 'English', ja: '日本語'};

// The words the page puts around the engine's texts.
const WORDS = {
  en: {track: (t) => ` track ${t}`, call: (m, at) => ` (in $${m}, called at ${at})`, go: 'Move the cursor here',
    included: (sites) => ` (included from ${sites.join(', from ')})`,
    pageFiles: ' The page includes its examples and the files opened in it, by name.'},
  ja: {track: (t) => ` トラック ${t}`, call: (m, at) => `（$${m} の中、${at} で呼び出し）`, go: 'カーソルをここへ',
    included: (sites) => `（${sites.map((s) => `${s} で取り込み`).join('、')}）`,
    pageFiles: ' このページで取り込めるのは、例と、このページで開いたファイルです（名前で探します）。'},
};

// The number of the warning that an included file is not found.
const INCLUDE_NOT_FOUND = 26;

// A place as the page names it: in the editor's text by line and column, in an included file
// with the file's name before them.
const placeName = (file, line, column) => (file ? `${file}:` : '') + `${line}:${column}`;

// The language a browser asks for: Japanese when its first language is, else English.
export function browserLanguage(languages = navigator.languages || [navigator.language]) {
  return String(languages[0] || '').toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

// A warning (as the program's --check --json writes it) in lang, with the macro calls it came
// through, innermost first (as the program's warning lines give them), the include lines that
// took its file in and, for a file not found, where the page looks for files.
export function message(w, lang) {
  const words = WORDS[lang];
  return w.message[lang] +
    w.calls.map((c) => words.call(c.macro, placeName(c.file === w.file ? '' : c.file, c.line, c.column))).join('') +
    (w.includedFrom.length ? words.included(w.includedFrom.map((s) => placeName(s.file, s.line, s.column))) : '') +
    (w.code === INCLUDE_NOT_FOUND ? words.pageFiles : '');
}

// Fills list (a <ul>) with the warnings; a warning with a place is a button that calls
// go(warning).
export function showList(list, warnings, lang, go) {
  list.replaceChildren();
  list.lang = lang;
  const words = WORDS[lang];
  for (const w of warnings) {
    const li = document.createElement('li');
    const item = document.createElement(w.line > 0 ? 'button' : 'div');
    item.className = 'warning';
    const where = document.createElement('span');
    where.className = 'where';
    where.textContent = (w.line > 0 ? placeName(w.file, w.line, w.column) : '') + (w.track > 0 ? words.track(w.track) : '');
    const text = document.createElement('span');
    text.className = 'text';
    text.textContent = message(w, lang);
    item.append(where, text);
    if (w.line > 0) {
      item.type = 'button';
      item.title = words.go;
      item.addEventListener('click', () => go(w));
    }
    li.append(item);
    list.append(li);
  }
}
