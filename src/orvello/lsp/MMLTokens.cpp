// The scan of an MML text into the pieces an editor shows.
#include "orvello/lsp/MMLTokens.h"

#include <algorithm>
#include <cctype>

namespace orvello {

namespace {

using Kind = MMLToken::Kind;
using Section = MMLSyntax::Section;

// The cast matters because isalpha takes values of an unsigned char: a UTF-8 byte above 127 may be
// negative as a plain char.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// Both parentheses count as name characters, so "$a(3)" is read as one name. Loops that read a
// parameter therefore stop at ")" themselves.
bool isNameChar(char c) {
  return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '#' || c == '+' ||
         c == '(' || c == ')';
}
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// One forward pass over the text with the cursor i. run() picks a branch by the character at i,
// and the branch moves i on, mostly through push(), so tokens come out in ascending order without
// overlap, which MMLScan::At depends on. Skipped bytes leave gaps. The text is held by reference
// and must outlive the scanner, and run() gives its result away, so a scanner serves for one run.
class Scanner {
 public:
  explicit Scanner(const std::string& t) : text(t), selectors(MMLSyntax::AtSelectors()) {}

  MMLScan run() {
    while (i < text.size()) {
      const char c = text[i];
      if (c == '\n' || c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        ++i;
        continue;
      }
      // Tested ahead of command(), which would take the "/" for a repeat mark. Comments and blanks
      // leave statementStart alone, so a macro definition may follow a comment.
      if (startsWith("/*")) {
        const std::size_t end = text.find("*/", i + 2);
        push(Kind::Comment, end == std::string::npos ? text.size() : end + 2, find(Section::Comment, "/*"));
        continue;
      }
      if (c == '`') {
        const std::size_t end = text.find('`', i + 1);
        push(Kind::Comment, end == std::string::npos ? text.size() : end + 1, find(Section::Comment, "`"));
        continue;
      }
      // A "#" further along a line is left to command().
      if (c == '#' && atLineStart()) {
        tag();
        continue;
      }
      if (c == '$') {
        macro();
        continue;
      }
      if (c == ';') {
        // Inside a definition the ";" closes it; outside, it separates tracks. Either way a new
        // statement begins.
        if (definitionFrom != std::string::npos) {
          push(Kind::DefinitionEnd, i + 1);
          definitionFrom = std::string::npos;
        } else {
          push(Kind::Separator, i + 1, find(Section::Letter, ";"));
        }
        statementStart = true;
        continue;
      }
      statementStart = false;
      command();
    }
    // A member is not moved implicitly on return; without std::move the token list would be
    // copied.
    return std::move(scan);
  }

 private:
  static const MMLSyntax::Command* find(Section s, std::string_view name) { return MMLSyntax::Find(s, name); }

  bool startsWith(std::string_view s) const { return text.compare(i, s.size(), s) == 0; }
  bool atLineStart() const {
    return i == 0 || text[i - 1] == '\n' || (i == 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0);
  }
  // The token covers [i, to), and the cursor lands on to, so a caller must take what it needs from
  // i beforehand.
  void push(Kind kind, std::size_t to, const MMLSyntax::Command* command = nullptr) {
    scan.tokens.push_back({kind, i, to, command});
    i = to;
  }
  std::size_t lineEnd() const {
    const std::size_t end = text.find('\n', i);
    return end == std::string::npos ? text.size() : end;
  }
  // Picks numbers and comments out of the bytes up to end and passes over the rest without a
  // token. A "-" belongs to a number when a digit follows it before end, so "-12" is one token.
  void numbers(std::size_t end) {
    while (i < end) {
      if (isDigit(text[i]) || (text[i] == '-' && i + 1 < end && isDigit(text[i + 1]))) {
        std::size_t j = i + 1;
        while (j < end && (isDigit(text[j]) || text[j] == '.')) ++j;
        push(Kind::Number, j);
      } else if (startsWith("/*")) {
        const std::size_t close = text.find("*/", i + 2);
        push(Kind::Comment, close == std::string::npos ? end : std::min(end, close + 2));
      } else {
        ++i;
      }
    }
  }

  // A tag line: the tag, then its text, numbers or path.
  void tag() {
    std::size_t j = i + 1;
    while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
    std::string name = text.substr(i, j - i);
    // These blocks may span lines: the numbers run to the first "}", or to the end of the text
    // without one.
    if ((name == "#OPM" || name == "#OPN") && j < text.size() && text[j] == '@') {
      push(Kind::Tag, j + 1, find(Section::Tag, name + "@"));
      const std::size_t close = text.find('}', i);
      numbers(close == std::string::npos ? text.size() : close + 1);
      return;
    }
    // Two-word tags: "#OCTAVE REVERSE", "#USING POLY".
    const MMLSyntax::Command* command = find(Section::Tag, name);
    // The second word is tried when the first alone is not in the table. If the pair is unknown
    // too, j stays behind the first word and the rest of the line becomes the tag's value.
    if (command == nullptr) {
      std::size_t k = j;
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      std::size_t l = k;
      while (l < text.size() && std::isalpha(static_cast<unsigned char>(text[l]))) ++l;
      if (const MMLSyntax::Command* two = find(Section::Tag, name + " " + text.substr(k, l - k))) {
        command = two;
        j = l;
      }
    }
    push(Kind::Tag, j, command);
    const std::size_t end = lineEnd();
    if (command != nullptr && command->name == "#INCLUDE") {
      const std::size_t open = text.find('"', i);
      // A missing quote gives npos, which is above end, so this one test rejects both no quote and
      // a quote on a later line.
      if (open < end) {
        i = open;
        const std::size_t close = text.find('"', open + 1);
        push(Kind::Path, close < end ? close + 1 : end);
      }
      i = end;
    } else if (command != nullptr && (command->name.substr(0, 4) == "#WAV" || command->name == "#FMGAIN" ||
                                      command->name == "#USING POLY")) {
      numbers(end);
    } else if (i < end) {
      while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i < end) push(Kind::TagValue, end);
    }
  }

  // "$name" at a statement's start with "=" before the next ";" defines a
  // macro; elsewhere it calls one.
  void macro() {
    std::size_t j = i + 1;
    while (j < text.size() && isNameChar(text[j])) ++j;
    const std::size_t semicolon = text.find(';', i);
    const std::size_t equals = text.find('=', i);
    // In "$a c; $b=d;" the first ";" is at 4 and the "=" at 8, so "$a" is a call. "$b" then starts
    // a statement with its "=" before its ";", so it is a definition.
    const bool defines = statementStart && definitionFrom == std::string::npos && j > i + 1 &&
                         equals != std::string::npos && (semicolon == std::string::npos || equals < semicolon) &&
                         semicolon != std::string::npos;
    statementStart = false;
    if (!defines) {
      push(j > i + 1 ? Kind::MacroCall : Kind::Unknown, j);
      return;
    }
    definitionFrom = i;
    push(Kind::MacroName, j);
    std::size_t open = i;
    while (open < equals && (text[open] == ' ' || text[open] == '\t')) ++open;
    if (open < equals && text[open] == '{') {
      i = open;
      push(Kind::Operator, open + 1);
      // Names inside the braces become parameters; other characters up to "=" get no token.
      while (i < equals && text[i] != '}') {
        if (isNameStart(text[i])) {
          std::size_t k = i;
          while (k < equals && isNameChar(text[k]) && text[k] != ')') ++k;
          push(Kind::Parameter, k);
        } else {
          ++i;
        }
      }
    }
    // run() scans the body after "=" like other text, with definitionFrom set until the ";" comes.
    i = equals;
    push(Kind::Operator, equals + 1);
  }

  // The order of the tests decides: "ns" has to come before the table's single letters, and "/:"
  // before "/".
  void command() {
    const char c = text[i];
    const char l = lower(c);
    if (c == '@') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        const std::size_t close = text.find('\'', i + 2);
        const std::size_t end = std::min(lineEnd(), close == std::string::npos ? text.size() : close + 1);
        push(Kind::AtCommand, end, find(Section::At, "@'"));
        return;
      }
      // The first match wins, so a selector that begins another must stand after it in the list.
      // The text is lowered and the selector is not.
      for (std::string_view s : selectors) {
        bool match = i + 1 + s.size() <= text.size();
        for (std::size_t k = 0; match && k < s.size(); ++k) match = lower(text[i + 1 + k]) == s[k];
        if (match) {
          push(Kind::AtCommand, i + 1 + s.size(), find(Section::At, "@" + std::string(s)));
          return;
        }
      }
    }
    // Here "-" is an accidental, so "c-" is one token. The seven note letters share the table row
    // of "c".
    if (l >= 'a' && l <= 'g') {
      std::size_t j = i + 1;
      while (j < text.size() && (text[j] == '#' || text[j] == '+' || text[j] == '-')) ++j;
      push(Kind::Note, j, find(Section::Letter, "c"));
      return;
    }
    if (l == 'r') return push(Kind::Rest, i + 1, find(Section::Letter, "r"));
    if (l == 'n' && i + 1 < text.size() && lower(text[i + 1]) == 's') {
      return push(Kind::Command, i + 2, find(Section::Letter, "ns"));
    }
    // Outside a definition "%" falls through to the tests below.
    if (c == '%' && i + 1 < text.size() && isNameStart(text[i + 1]) && definitionFrom != std::string::npos) {
      std::size_t j = i + 1;
      while (j < text.size() && isNameChar(text[j]) && text[j] != ')') ++j;
      return push(Kind::Parameter, j);
    }
    if (startsWith("/:")) return push(Kind::Repeat, i + 2, find(Section::Repeat, "/:"));
    if (startsWith(":/")) return push(Kind::Repeat, i + 2, find(Section::Repeat, "/:"));
    if (c == '/') return push(Kind::Repeat, i + 1, find(Section::Repeat, "/"));
    if (isDigit(c)) {
      std::size_t j = i + 1;
      while (j < text.size() && (isDigit(text[j]) || text[j] == '.')) ++j;
      return push(Kind::Number, j);
    }
    if (const MMLSyntax::Command* command = find(Section::Letter, std::string(1, c))) {
      return push(Kind::Command, i + 1, command);
    }
    if (std::string_view("&*,-={}%.+").find(c) != std::string_view::npos) return push(Kind::Operator, i + 1);
    // Anything else, a whole UTF-8 character.
    std::size_t j = i + 1;
    while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
    push(Kind::Unknown, j);
  }

  const std::string& text;
  const std::vector<std::string_view> selectors;
  std::size_t i = 0;
  bool statementStart = true;
  std::size_t definitionFrom = std::string::npos;
  MMLScan scan;
};

}  // namespace

MMLScan MMLScan::Of(const std::string& text) { return Scanner(text).run(); }

const MMLToken* MMLScan::At(std::size_t at) const {
  // Finds the first token that starts after at; the one before it is the candidate.
  const auto it = std::upper_bound(tokens.begin(), tokens.end(), at,
                                   [](std::size_t a, const MMLToken& t) { return a < t.from; });
  if (it == tokens.begin()) return nullptr;
  const MMLToken& t = *(it - 1);
  // With tokens [0,1) and [1,2), position 1 gives the second token, position 2 still gives the
  // second, and 3 gives null.
  return at <= t.to ? &t : nullptr;
}

}  // namespace orvello
