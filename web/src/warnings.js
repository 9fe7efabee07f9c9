// The compiler's warnings in the page: the list and the editor's marks, in English or
// Japanese (the engine gives both texts of every warning).

export const LANGUAGES = {en: 'English', ja: '日本語'};

// The words the page puts around the engine's texts.
const WORDS = {
  en: {track: (t) => ` track ${t}`, call: (m, at) => ` (in $${m}, called at ${at})`, go: 'Move the cursor here'},
  ja: {track: (t) => ` トラック ${t}`, call: (m, at) => `（$${m} の中、${at} で呼び出し）`, go: 'カーソルをここへ'},
};

// The language a browser asks for: Japanese when its first language is, else English.
export function browserLanguage(languages = navigator.languages || [navigator.language]) {
  return String(languages[0] || '').toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

// A warning's message in lang, with the macro calls it came through, innermost first (as the
// program's warning lines give them).
export function message(w, lang) {
  const words = WORDS[lang];
  const calls = w.macro ? [[w.macro, w.callLine, w.callColumn], ...(w.outerCalls || [])] : [];
  return (lang === 'ja' ? w.ja : w.text) + calls.map(([m, line, column]) => words.call(m, `${line}:${column}`)).join('');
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
    where.textContent = (w.line > 0 ? `${w.line}:${w.column}` : '') + (w.track > 0 ? words.track(w.track) : '');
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
