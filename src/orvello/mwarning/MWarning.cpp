// The warning texts in both languages and the lines that place them.
#include "orvello/mwarning/MWarning.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace orvello {

namespace {

// Turns warning records into lines of Japanese or English text. An index picks the same message
// from either table, and the record's details, escaped by Quoted, fill its "%s" slots. Line puts
// the place in front of that text and adds the track, the macro calls and the chain of includes
// behind it; Block joins such lines up to a limit and counts the rest. ReadBefore gives records
// their reading order, but Block prints them in the order it is handed. The language is chosen
// from a name or from locale settings, and nothing here keeps state between calls.
constexpr std::array<std::string_view, MWarning::Count> kJapanese = {
    "対応していないコマンド '%s' があります。",
    "終わりが見つからない繰り返しがあります。",
    "始まりが見つからないコメントがあります。",
    "終わりが見つからないコメントがあります。",
    "マクロが再帰的に呼び出されています。",
    "マクロ引数指定の \"\" が閉じられていません",
    "終りが見つからない連符があります",
    "始まりが見つからない連符があります",
    "マクロ名に使用できない文字が含まれています。'%s'",
    "不明なタグ '%s' があります。",
    "終わりが見つからない和音があります。",
    "始まりが見つからない和音があります。",
    "定義されていないマクロ '%s' があります。",
    "マクロ '%s' は使われた後で定義されています。",
    "ほかに %s 件の警告があります。",
    "%s で始まったコメントが閉じられていません。",
    "タグ '%s' は行の先頭から書きます。",
    "マクロの定義は $名前=内容; と一つの名前で書きます。'%s' は一つの名前ではありません。",
    "マクロの定義は文の始め（テキストの先頭か ';' の後）に書きます。'$%s =' は呼び出しとして読まれました。",
    "マクロの定義は ';' で終わります。'$%s =' にはなく、呼び出しとして読まれました。",
    "'%s' の値は %s 個で、必要な %s 個に足りません（何も定義されません）。",
    "'%s' の値は %s 個で、使われる %s 個より多くあります（残りは使われません）。",
    "'%s' は数として読めません（0 として扱います）。",
    "'%s' の音色は定義されていません（音色 0 で鳴ります）。",
    "'%s' の波形は定義されていません（波形 0 で鳴ります）。",
    "'%s' の音色番号は最後の 127 を超えています（何も定義されません）。",
    "取り込むファイル '%s' が見つかりません（探した場所: %s）。",
    "取り込むファイル '%s' を読めません: %s",
    "'%s' は読み込みの途中です（自分自身を取り込むことになります）。二度目は取り込みません。",
    "'%s' は取り込みません: ファイルの取り込みは %s 段までです。",
    "'%s' は取り込みません: 取り込めるのは %s ファイル、%s バイトまでです。",
    "ファイルの取り込みは一行に #INCLUDE \"パス\" と書きます: '%s'",
    "'%s' は取り込みません: ここではファイルを読みません。",
    "このトラックにはループの印 '!' が二つ以上あります（ループは最後の印から始まります）。",
    "ループの印 '!' からトラックの終わりまでに長さがありません（このトラックは一度だけ演奏されます）。",
    "トラック %s にはループの印 '!' がなく、ループの始まりを過ぎても続きます"
    "（ループがそろわないので、ファイルにループ位置は書かれません）。",
    "このトラックのループ（%s ティック）はトラック %s のループ（%s ティック）に整数回で収まりません"
    "（ループがそろわないので、ファイルにループ位置は書かれません）。",
};

// Entry i must say the same as entry i of kJapanese and take its "%s" details in the same order,
// because one record's details fill either text. Adjacent literals form one entry, so a dropped
// comma would merge two messages and shift all later ones.
constexpr std::array<std::string_view, MWarning::Count> kEnglish = {
    "unsupported command '%s'",
    "a repeat has no end ':/'",
    "a comment end '*/' has no start",
    "a comment start '/*' has no end",
    "a macro calls itself (the call is removed)",
    "a double quote in macro arguments is not closed",
    "a group note '{' has no closing '}'",
    "a group note end '}' has no opening '{'",
    "the macro name holds characters that names cannot use: '%s'",
    "unknown tag '%s'",
    "a chord '[' has no closing ']'",
    "a chord end ']' has no opening '['",
    "no macro is named '%s'",
    "macro '%s' is used before its definition",
    "%s more warnings",
    "a comment opened at %s is never closed",
    "a tag must start its line: '%s'",
    "a macro definition is written $name=text; with one name before '=': '%s' is not one",
    "a macro definition starts a statement (the text's start or after ';'): '$%s =' is read "
    "as a call",
    "a macro definition ends with ';': '$%s =' has none and is read as a call",
    "'%s' holds %s of the %s values it needs (it defines nothing)",
    "'%s' holds %s values, of which it takes %s (the rest are left out)",
    "'%s' is not a number (it counts as 0)",
    "'%s' selects a timbre that is never defined (timbre 0 plays)",
    "'%s' selects a wave that is never defined (wave 0 plays)",
    "'%s' numbers a timbre past the last one, 127 (it defines nothing)",
    "the included file '%s' is not found (looked for %s)",
    "the included file '%s' cannot be read: %s",
    "'%s' is already being read (it would include itself): it is not included again",
    "'%s' is not included: included files nest at most %s deep",
    "'%s' is not included: a piece takes in at most %s files and %s bytes of text",
    "an include is written #INCLUDE \"path\" on a line of its own: '%s'",
    "'%s' is not included: no files are read here",
    "more than one loop marker '!' in this track: the loop starts at the last one",
    "the loop from this '!' to the track's end takes no time: the track plays once",
    "track %s has no loop marker '!' and plays on past the loop's start: the loops do not "
    "line up, so no loop points are written to a file",
    "this track's loop of %s ticks does not fit a whole number of times into track %s's of %s "
    "ticks: the loops do not line up, so no loop points are written to a file",
};

// text with its "%s" replaced by the details in turn.
std::string withDetail(std::string text, const std::string& detail,
                       const std::vector<std::string>& more = {}) {
  // The search resumes behind each inserted detail, so a "%s" inside a detail stays as written.
  // With details "A%s", "3" and "5", "'%s' holds %s of the %s values" becomes "'A%s' holds 3 of
  // the 5 values".
  std::size_t from = 0;
  for (std::size_t i = 0; i <= more.size(); ++i) {
    const auto at = text.find("%s", from);
    // Surplus details are dropped here; with too few details the loop ends first and the remaining
    // "%s" stay in the text.
    if (at == std::string::npos) break;
    const std::string& d = i == 0 ? detail : more[i - 1];
    text.replace(at, 2, d);
    from = at + d.size();
  }
  return text;
}

// The code point of the n-byte UTF-8 character at text[at], or -1 when
// those bytes are not one.
std::int64_t codePoint(const std::string& text, std::size_t at, std::size_t n) {
  // n is 0 for a byte that cannot start a character, and a sequence cut off by the end of the text
  // is refused before any byte past it is read.
  if (n < 2 || at + n > text.size()) return -1;
  const auto b0 = static_cast<unsigned char>(text[at]);
  // The lead byte keeps only its payload bits, and each following byte adds six more: E3 81 82
  // gives 3, then 0xC1, then 0x3042.
  std::int64_t code = n == 2 ? b0 & 0x1F : n == 3 ? b0 & 0x0F : b0 & 0x07;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) return -1;
    code = (code << 6) | (b & 0x3F);
  }
  // The smallest code that needs n bytes. A longer spelling of a smaller code is refused, as are
  // surrogates and codes above 0x10FFFF: C0 AF decodes to 0x2F, which is below 0x80.
  const std::int64_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  const bool valid = code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return valid ? code : -1;
}

std::string place(std::int64_t line, std::int64_t column) {
  return std::to_string(line) + ":" + std::to_string(column);
}

bool namesJapanese(std::string_view v) {
  // The match is case-sensitive: "ja_JP.UTF-8" passes by its first two letters, while the EUC
  // spellings count anywhere in the value.
  return v.substr(0, 2) == "ja" || v.find("eucJP") != std::string_view::npos ||
         v.find("EUC-JP") != std::string_view::npos;
}

}  // namespace

std::string MWarning::GetString(std::int64_t index) { return GetString(index, Lang::Japanese); }

std::string MWarning::GetString(std::int64_t index, Lang lang) {
  // The range is checked while the index is still signed; an unknown index gives an empty text,
  // not a read outside the table.
  if (index < 0 || index >= Count) return std::string();
  const auto i = static_cast<std::size_t>(index);
  return std::string(lang == Lang::English ? kEnglish[i] : kJapanese[i]);
}

// Makes a detail printable on one line: valid UTF-8 passes through, while control characters, line
// separators and stray bytes become escapes.
std::string MWarning::Quoted(const std::string& detail, bool cut) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto hex = [](std::string& out, std::int64_t v, int digits) {
    for (int d = digits - 1; d >= 0; --d) out += kHex[(v >> (4 * d)) & 15];
  };
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < detail.size(); ++characters) {
    // The limit counts characters of the input, not of the escaped output, and a stray byte counts
    // as one. A detail of exactly MaxDetail characters ends the loop first and gets no "...".
    if (cut && characters == MaxDetail) return out + "...";
    const auto b = static_cast<unsigned char>(detail[i]);
    // The length comes from the lead byte's high bits; 0 marks a continuation byte or an
    // impossible lead, which codePoint turns into -1.
    const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3
                                      : (b & 0xF8) == 0xF0   ? 4 : 0;
    const std::int64_t code = n == 1 ? b : codePoint(detail, i, n);
    if (b == '\n' || b == '\t' || b == '\r') {
      out += b == '\n' ? "\\n" : b == '\t' ? "\\t" : "\\r";
    } else if (code < 0) {
      // A byte that is not UTF-8.
      out += "\\x";
      hex(out, b, 2);
    } else if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029) {
      // Control characters, and the separators that break lines.
      out += code < 0x100 ? "\\x" : "\\u";
      hex(out, code, code < 0x100 ? 2 : 4);
    } else {
      out.append(detail, i, n);
    }
    // After a bad byte only that byte is skipped, so a good character right behind it survives: E3
    // 81 41 comes out as \xe3\x81A.
    i += code < 0 ? 1 : n;
  }
  return out;
}

std::string MWarning::Text(const Record& r, Lang lang) {
  std::vector<std::string> more;
  // The further details are never shortened, whatever their length.
  for (const std::string& d : r.moreDetails) more.push_back(Quoted(d, false));
  return withDetail(GetString(r.index, lang), Quoted(r.detail), more);
}

std::string MWarning::TrackNote(const Record& r, Lang lang) {
  // A negative track means the warning belongs to no track; track 0 does get a note.
  if (r.track < 0) return std::string();
  return lang == Lang::English ? " (track " + std::to_string(r.track) + ")"
                               : "（トラック " + std::to_string(r.track) + "）";
}

std::string MWarning::More(std::int64_t count, Lang lang) {
  return withDetail(GetString(MoreWarnings, lang), std::to_string(count));
}

// An empty file in a record stands for the input itself and prints as name. A full line reads like
// "song:3:7: unsupported command 'x' (track 2) (in $A, called at 1:4)".
std::string MWarning::Line(const std::string& name, const Record& r, Lang lang) {
  const bool en = lang == Lang::English;
  const auto fileName = [&name](const std::string& file) { return file.empty() ? name : file; };
  std::string out =
      fileName(r.file) + ":" + place(r.line, r.column) + ": " + Text(r, lang) + TrackNote(r, lang);
  // A call site in the place's own file is named by its line and column.
  const auto call = [&](const std::string& macro, const std::string& file, std::int64_t line,
                        std::int64_t column) {
    // The stored file fields are compared before name is filled in, so two empty ones count as the
    // same file and the site shortens to line and column.
    const std::string site =
        (file == r.file ? std::string() : fileName(file) + ":") + place(line, column);
    return en ? " (in $" + macro + ", called at " + site + ")"
              : "（$" + macro + " の中、" + site + " で呼び出し）";
  };
  for (const Call& c : Calls(r)) out += call(c.macro, c.file, c.line, c.column);
  for (std::size_t i = 0; i < r.includedFrom.size(); ++i) {
    const Site& s = r.includedFrom[i];
    const std::string site = fileName(s.file) + ":" + place(s.line, s.column);
    if (en) {
      out += (i == 0 ? " (included from " : ", from ") + site;
    } else {
      out += (i == 0 ? "（" : "、") + site + " で取り込み";
    }
  }
  // Closes the one bracket that the first include site opened and the later sites continued.
  if (!r.includedFrom.empty()) out += en ? ")" : "）";
  return out;
}

std::vector<MWarning::Call> MWarning::Calls(const Record& r) {
  std::vector<Call> calls;
  // An empty macro name means the place is not inside a call, and outerCalls is then ignored.
  // Otherwise the call recorded in the record itself comes first, followed by the outer ones in
  // stored order.
  if (r.macro.empty()) return calls;
  calls.push_back(Call{r.macro, r.callLine, r.callColumn, r.callFile});
  calls.insert(calls.end(), r.outerCalls.begin(), r.outerCalls.end());
  return calls;
}

// A strict order, false for two records at the same place, so it can serve as a sorting
// comparison.
bool MWarning::ReadBefore(const Record& a, const Record& b) {
  // Outermost first: the include line in the input, then the one inside
  // that file... then the place itself.
  const auto key = [](const Record& r, std::size_t i) {
    // includedFrom is stored innermost first, hence the index from the back; past its end the key
    // is the record's own place.
    const std::size_t n = r.includedFrom.size();
    if (i < n) {
      const Site& s = r.includedFrom[n - 1 - i];
      return std::pair{s.line, s.column};
    }
    return std::pair{r.line, r.column};
  };
  const std::size_t depth = std::min(a.includedFrom.size(), b.includedFrom.size());
  // The loop includes i == depth, where the record with fewer includes offers its own place. A
  // warning at 9:2 of the input thus comes after one in a file included from 5:1, since (5, 1) is
  // less than (9, 2).
  for (std::size_t i = 0; i <= depth; ++i) {
    const auto ka = key(a, i);
    const auto kb = key(b, i);
    if (ka != kb) return ka < kb;
    // The same include line: the file it takes in comes after the line.
    if (i == depth) return a.includedFrom.size() < b.includedFrom.size();
  }
  return false;
}

std::string MWarning::Block(const std::string& name, const std::vector<Record>& records,
                            Lang lang, std::int64_t uncounted) {
  std::string out;
  const std::size_t shown = std::min(records.size(), MaxLines);
  for (std::size_t i = 0; i < shown; ++i) out += Line(name, records[i], lang) + "\n";
  // Adds the records beyond MaxLines to those the caller counted without keeping: two left over
  // and uncounted 3 report 5 more. At zero no closing line is written.
  const std::int64_t more = static_cast<std::int64_t>(records.size() - shown) + uncounted;
  if (more > 0) {
    out += More(more, lang) + "\n";
  }
  return out;
}

// Only the exact lower-case names match; anything else, the empty name included, gives no value,
// and the caller decides what follows.
std::optional<MWarning::Lang> MWarning::Named(const std::string& name) {
  if (name == "ja") return Lang::Japanese;
  if (name == "en") return Lang::English;
  return std::nullopt;
}

MWarning::Lang MWarning::FromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* v : {lcAll, lcMessages, lang}) {
    // The first setting that is neither null nor empty decides alone, even when it is not
    // Japanese: lcAll "C" gives English although lang is "ja_JP.UTF-8".
    if (v != nullptr && v[0] != '\0') return namesJapanese(v) ? Lang::Japanese : Lang::English;
  }
  return Lang::English;
}

}  // namespace orvello
