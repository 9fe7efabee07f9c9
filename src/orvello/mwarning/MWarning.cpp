// The warning texts in both languages and the lines that place them.
#include "orvello/mwarning/MWarning.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvello {

namespace {

// Turns warning records into the text a user reads, in Japanese or English. Both tables are read
// by the same index constants from the header, so their entries must stay in that order and match
// each other row by row. Block calls Line for each record it shows, Line adds the place to what
// Text returns, and Text fills the detail into the table entry. Named and FromLocale only choose
// the language that the others take.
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
};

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
};

// Only the first "%s" is replaced, and the result is not searched again, so a detail that itself
// holds "%s" comes out as written. A text without the mark is returned unchanged and the detail is
// dropped.
std::string withDetail(std::string text, const std::string& detail) {
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, detail);
  return text;
}

std::string place(std::int64_t line, std::int64_t column) {
  return std::to_string(line) + ":" + std::to_string(column);
}

// The second character is read only after the first matched, so an empty string ends at its
// terminator. It is a prefix test on lower case: "en_US.UTF-8" passes, "EN" does not.
bool startsWithEn(const char* v) { return v[0] == 'e' && v[1] == 'n'; }

}  // namespace

std::string MWarning::GetString(std::int64_t index) { return GetString(index, Lang::Japanese); }

std::string MWarning::GetString(std::int64_t index, Lang lang) {
  // The check comes before the cast, which would turn a negative index into a huge one.
  if (index < 0 || index >= Count) return std::string();
  const auto i = static_cast<std::size_t>(index);
  return std::string(lang == Lang::English ? kEnglish[i] : kJapanese[i]);
}

std::string MWarning::Text(const Record& r, Lang lang) {
  return withDetail(GetString(r.index, lang), r.detail);
}

std::string MWarning::Line(const std::string& name, const Record& r, Lang lang) {
  const bool en = lang == Lang::English;
  std::string out = name + ":" + place(r.line, r.column) + ": " + Text(r, lang);
  if (r.track >= 0) out += en ? " (track " + std::to_string(r.track) + ")"
                              : "（トラック " + std::to_string(r.track) + "）";
  if (!r.macro.empty()) {
    out += en ? " (in $" + r.macro + ", called at " + place(r.callLine, r.callColumn) + ")"
              : "（$" + r.macro + " の中、" + place(r.callLine, r.callColumn) + " で呼び出し）";
  }
  return out;
}

std::string MWarning::Block(const std::string& name, const std::vector<Record>& records,
                            Lang lang, std::int64_t uncounted) {
  std::string out;
  // With 130 records and 5 uncounted, 100 lines are shown and more is 30 + 5 = 35. The minimum
  // also keeps the unsigned subtraction below from wrapping.
  const std::size_t shown = std::min(records.size(), MaxLines);
  for (std::size_t i = 0; i < shown; ++i) out += Line(name, records[i], lang) + "\n";
  const std::int64_t more = static_cast<std::int64_t>(records.size() - shown) + uncounted;
  if (more > 0) {
    out += withDetail(GetString(MoreWarnings, lang), std::to_string(more)) + "\n";
  }
  return out;
}

std::optional<MWarning::Lang> MWarning::Named(const std::string& name) {
  if (name == "ja") return Lang::Japanese;
  if (name == "en") return Lang::English;
  return std::nullopt;
}

MWarning::Lang MWarning::FromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* v : {lcAll, lcMessages, lang}) {
    // The first value that is set decides alone: "C" in lcAll gives Japanese even when lang is
    // "en_US".
    if (v != nullptr && v[0] != '\0') return startsWithEn(v) ? Lang::English : Lang::Japanese;
  }
  return Lang::Japanese;
}

}  // namespace orvello
