// The language server's features on a compiled document: hover, completion, navigation, outline, highlighting, times of notes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>

#include "orvello/lsp/LanguageServer.h"
#include "orvello/lsp/LspProtocol.h"
#include "orvello/mmlsyntax/MMLSyntax.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"

namespace orvello {

namespace {

using nlohmann::json;
using namespace lsp;
using Kind = MMLToken::Kind;
using Section = MMLSyntax::Section;

std::string markdownOf(const MMLSyntax::Command& c) {
  std::string out = MMLSyntax::Signature(c) + "\n\n" + std::string(c.meaning);
  if (!c.example.empty()) out += "\n\nExample: " + std::string(c.example);
  return out;
}

// The argument name of each value position of c: after "...", the two
// names before it again and again.
std::string argumentName(const MMLSyntax::Command& c, std::size_t index, std::size_t count) {
  // With the names a, b, c, ..., z and six values, the positions are named a, b, c, b, c, z: index
  // 3 gives names[1], index 4 gives names[2], and index 5 is counted from the end. A count of 0
  // means the number of values is not known yet, and then the names after "..." are not used. An
  // empty result means the position has no name.
  const std::vector<std::string> names = MMLSyntax::Arguments(c);
  const auto dots = std::find(names.begin(), names.end(), "...");
  if (dots == names.end()) return index < names.size() ? names[index] : std::string();
  const auto k = static_cast<std::size_t>(dots - names.begin());
  const std::size_t tail = names.size() - k - 1;
  if (index < k) return names[index];
  if (count > 0 && index + tail >= count && index >= k) return names[names.size() - (count - index)];
  return k >= 2 ? names[k - 2 + (index - k) % 2] : std::string();
}

// The text written right after a command: its numbers, "," and "-".
std::string argumentsAfter(const std::string& text, std::size_t at) {
  // Blanks are dropped and a line break ends the run: " 1, -2 c" gives "1,-2".
  std::size_t end = at;
  while (end < text.size() && std::string_view("0123456789,-. \t").find(text[end]) != std::string_view::npos) ++end;
  std::string out;
  for (std::size_t i = at; i < end; ++i) {
    if (text[i] != ' ' && text[i] != '\t') out += text[i];
  }
  return out;
}

// Empty fields are kept, which lets hover show a left-out value: "1,,3" gives "1", "" and "3". An
// empty text gives one empty field.
std::vector<std::string> splitAt(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Minutes, seconds and milliseconds, rounded once before the split so that the parts agree:
// 61234.4 becomes 61234 and then "1:01.234". Negative times show as zero.
std::string timeText(double msec) {
  const auto total = static_cast<long long>(std::llround(std::max(msec, 0.0)));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%03lld", total / 60000, (total / 1000) % 60, total % 1000);
  return buf;
}

std::string pitchText(std::int64_t pitch) {
  static const char* const kNames[] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};
  // Division rounded down, since C++ rounds towards zero: pitch -1 gives octave -1 and inOctave
  // 11, a "b". Without this, inOctave would be negative and index outside kNames. Pitch 69 gives
  // octave 5, "a", 440.0 Hz.
  const std::int64_t octave = pitch >= 0 ? pitch / 12 : -((11 - pitch) / 12);
  const std::int64_t inOctave = pitch - octave * 12;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s, octave %lld (note %lld, %.1f Hz)", kNames[inOctave],
                static_cast<long long>(octave), static_cast<long long>(pitch),
                440.0 * std::pow(2.0, static_cast<double>(pitch - 69) / 12.0));
  return buf;
}

// Bars and beats count from 1, with a bar taken as one whole note and a beat as a quarter. The
// tick kTicksPerWhole is therefore bar 2 beat 1.
std::string barBeat(std::int64_t tick) {
  return "bar " + std::to_string(tick / MUnits::kTicksPerWhole + 1) + " beat " +
         std::to_string(tick % MUnits::kTicksPerWhole / MUnits::kTicksPerQuarter + 1);
}

// The form that an "@" selection or a definition's tag plays: a timbre of
// the FM voice, or a wave of the wave voices.
bool hasSlots(std::int64_t form) {
  return form == MOscillator::kOPM || form == MOscillator::kWave || form == MOscillator::kGbWave ||
         form == MOscillator::kFcDpcm;
}

std::string slotName(std::int64_t form, std::int64_t number) {
  return (form == MOscillator::kOPM ? "timbre " : "wave ") + std::to_string(number) + " (@" +
         std::to_string(form) + "-" + std::to_string(number) + ")";
}

// "@14-3": the form and number a bare "@" selects; nothing for another text.
std::optional<std::pair<std::int64_t, std::int64_t>> selection(const std::string& args) {
  static const std::regex form("^([0-9]+)-([0-9]+)");
  std::smatch m;
  // The limits on the digits keep std::stoll below from throwing on a number too large. Text after
  // the second number is ignored, so "14-3,5" still gives 14 and 3.
  if (!std::regex_search(args, m, form) || m[1].length() > 3 || m[2].length() > 6) return std::nullopt;
  return std::pair{std::stoll(m[1]), std::stoll(m[2])};
}

// regex_match has to cover the whole name, so an empty name is refused, as is one written with its
// "$".
bool validName(const std::string& name) {
  static const std::regex pattern("^[A-Za-z_][A-Za-z0-9_#+()]*$");
  return std::regex_match(name, pattern);
}

// The semantic token types the server sends, in the legend's order.
enum TokenType { Comment, Keyword, String, Number, Function, Variable, Parameter, Operator, Macro, EnumMember };
// A TokenType's value is its index here. initialize sends this array as the legend and
// semanticTokens sends the bare values, so the enum and the array must change together.
const char* const kTokenTypes[] = {"comment",  "keyword",   "string",   "number", "function",
                                   "variable", "parameter", "operator", "macro",  "enumMember"};

// A kind without a type yields nothing, and semanticTokens then sends no token for it.
std::optional<TokenType> typeOf(Kind k) {
  switch (k) {
    case Kind::Comment: return Comment;
    case Kind::Tag: return Macro;
    case Kind::TagValue:
    case Kind::Path: return String;
    case Kind::Number: return Number;
    case Kind::Note:
    case Kind::Rest: return EnumMember;
    case Kind::Command:
    case Kind::Repeat: return Keyword;
    case Kind::AtCommand: return Function;
    case Kind::MacroName:
    case Kind::MacroCall: return Variable;
    case Kind::Parameter: return Parameter;
    case Kind::Operator:
    case Kind::Separator:
    case Kind::DefinitionEnd: return Operator;
    case Kind::Unknown: return std::nullopt;
  }
  return std::nullopt;
}

// The token, or for a command's numbers the command they belong to.
const MMLToken* commandOf(const MMLScan& scan, const MMLToken* t) {
  // t must point into scan.tokens or be null, since the walk below steps back through that array.
  // Null is passed through, so callers can hand over the result of At directly.
  if (t == nullptr || (t->kind != Kind::Number && t->kind != Kind::Operator)) return t;
  for (const MMLToken* b = t; b > scan.tokens.data(); --b) {
    const MMLToken& before = *(b - 1);
    if (before.kind == Kind::AtCommand || before.kind == Kind::Command) return &before;
    // Any other token ends the walk, and the number is then returned as itself.
    if (before.kind != Kind::Number && before.kind != Kind::Operator) break;
  }
  return t;
}

}  // namespace

json LanguageServer::initialize(const json& params) {
  const std::string locale = params.value("locale", std::string());
  // A locale such as "ja" or "ja-JP" selects Japanese, and any other one English. Without a
  // locale, the language given to the constructor stays.
  if (!locale.empty()) lang = locale.rfind("ja", 0) == 0 ? MWarning::Lang::Japanese : MWarning::Lang::English;
  json types = json::array();
  for (const char* t : kTokenTypes) types.push_back(t);
  // A change value of 2 announces incremental sync, on which the ranges handled in didChange rest.
  // The "-" among the completion triggers brings up the slot numbers after an "@" form.
  return {{"capabilities",
           {{"positionEncoding", "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", {"$", "@", "#", "-"}}}},
            {"signatureHelpProvider", {{"triggerCharacters", {",", "@"}}, {"retriggerCharacters", {","}}}},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"renameProvider", true},
            {"documentSymbolProvider", true},
            {"foldingRangeProvider", true},
            {"semanticTokensProvider",
             {{"legend", {{"tokenTypes", types}, {"tokenModifiers", {"declaration"}}}}, {"full", true}}}}},
          {"serverInfo", {{"name", "orvello-lsp"}}}};
}

// Works out the token under the cursor, moves from a number to its command, and then builds the
// text by the token's kind. A null result tells the editor there is nothing to show.
json LanguageServer::hover(const Document& d, LspPosition p) const {
  const std::string& text = d.text.Text();
  const MMLToken* t = d.scan.At(d.text.Offset(p));
  if (t == nullptr || t->kind == Kind::Unknown) return nullptr;
  t = commandOf(d.scan, t);
  std::string value;
  if (t->kind == Kind::Note) {
    // Notes of the piece are matched to the token by the compiler's line and column of its start.
    // Those from included files are left out, since their places count in another text.
    const auto [line, column] = d.text.CompilerPlace(t->from);
    std::vector<const NoteSpan*> plays;
    for (const auto& track : d.piece->notes) {
      for (const NoteSpan& n : track) {
        if (n.file.empty() && n.line == line && n.column == column) plays.push_back(&n);
      }
    }
    // A written note may sound in no track, and then only its syntax is shown.
    if (plays.empty()) {
      value = markdownOf(*t->command) + "\n\n(not played)";
    } else {
      // The details are those of the first match, going track by track; the other plays are only
      // counted.
      const NoteSpan& n = *plays.front();
      value = "**" + pitchText(n.pitch) + "**\n\nlength " + std::to_string(n.lengthTicks) + " ticks, " +
              timeText(n.lengthMSec) + " s; starts at " + timeText(n.startMSec) + " (tick " +
              std::to_string(n.startTick) + ", " + barBeat(n.startTick) + ") in track " + std::to_string(n.track);
      if (plays.size() > 1) value += "\n\nplayed " + std::to_string(plays.size()) + " times (repeats or macro calls)";
    }
  } else if (t->kind == Kind::MacroCall || t->kind == Kind::MacroName) {
    // The name starts after the token's first character, the "$".
    const std::string name = text.substr(t->from + 1, t->to - t->from - 1);
    std::size_t calls = 0;
    for (const PieceOutline::Call& c : d.piece->outline.calls) calls += c.name == name;
    value = "macro `$" + name + "`, called " + std::to_string(calls) + (calls == 1 ? " time" : " times");
    for (const PieceOutline::Macro& m : d.piece->outline.macros) {
      // Only definitions written in this document can be shown, because the offsets below index
      // its own text.
      if (m.name != name || !m.definition.file.empty()) continue;
      const std::size_t from = d.text.Offset(d.text.FromCompiler(m.definition.line, m.definition.column));
      const std::size_t to = d.text.Offset(d.text.FromCompiler(m.definition.endLine, m.definition.endColumn));
      value += "\n\n```orvello\n" + text.substr(from, std::min<std::size_t>(to - from, 400)) + "\n```";
    }
  } else if (t->command != nullptr) {
    value = markdownOf(*t->command);
    if (t->kind == Kind::AtCommand) {
      const std::string args = argumentsAfter(text, t->to);
      if (t->command->name == "@") {
        // args has had its blanks removed, so a selection typed with spaces is recognized too.
        // Forms without slots add nothing to the command's description.
        if (const auto s = selection(args); s && hasSlots(s->first)) {
          for (const PieceOutline::Slot& slot : d.piece->outline.slots) {
            if (slot.form != s->first || slot.number != s->second || !slot.at.file.empty()) continue;
            const std::size_t from = d.text.Offset(d.text.FromCompiler(slot.at.line, slot.at.column));
            const std::size_t to = d.text.Offset(d.text.FromCompiler(slot.at.endLine, slot.at.endColumn));
            const std::string def = text.substr(from, to - from);
            value += "\n\n**" + slotName(slot.form, slot.number) + "**";
            if (slot.form == MOscillator::kOPM) {
              const std::size_t open = def.find('{');
              const std::size_t close = def.find('}');
              const bool opn = def.rfind("#OPN", 0) == 0;
              // Without a closing brace, the length wraps to a huge number and substr takes all
              // that follows the opening one.
              const std::vector<std::string_view> numbers =
                  MOscOPM::TimbreTokens(open == std::string::npos ? std::string_view()
                                                                     : std::string_view(def).substr(open + 1, close - open - 1));
              // The first two values are AL and FB, then come four operators. With 11 values each,
              // they start at indexes 2, 13, 24 and 35 and the rest at 46; with 10 each, at 2, 12,
              // 22 and 32 and the rest at 42.
              const std::size_t perOperator = opn ? 10 : 11;
              std::string rows = "AL FB:";
              for (std::size_t i = 0; i < numbers.size(); ++i) {
                // The bound 2 + 4 * perOperator keeps the values after the fourth operator from
                // being headed as a fifth.
                if (i == 2 || (i > 2 && (i - 2) % perOperator == 0 && i < 2 + 4 * perOperator)) {
                  rows += "\nop " + std::to_string((i - 2) / perOperator + 1) + ":";
                } else if (i == 2 + 4 * perOperator) {
                  rows += "\nOPMASK WF LFRQ PMD AMD PMS AMS NE NFRQ:";
                }
                rows += " " + std::string(numbers[i]);
              }
              value += opn ? " (OPN form: AR DR SR RR SL TL KS ML DT1 AME per operator)"
                           : " (OPM form: AR DR SR RR SL TL KS ML DT1 DT2 AME per operator)";
              value += "\n\n```\n" + rows + "\n```";
            } else {
              value += "\n\n```orvello\n" + def.substr(0, 300) + "\n```";
            }
          }
        }
      } else if (!args.empty()) {
        // The number of values is passed on to argumentName, so that the last ones get the names
        // that follow a "...". A value past the known names is listed as not used.
        const std::vector<std::string> values = splitAt(args, ',');
        std::string list;
        for (std::size_t i = 0; i < values.size(); ++i) {
          const std::string name = argumentName(*t->command, i, values.size());
          list += "\n- " + (name.empty() ? "(not used)" : name) + " = " + (values[i].empty() ? "(default)" : values[i]);
        }
        value += "\n\nHere:" + list;
      }
    }
  } else {
    return nullptr;
  }
  // t may have moved from a number back to its command, so the range marked is the command's.
  return {{"contents", {{"kind", "markdown"}, {"value", value}}},
          {"range", range(d.text.PositionOf(t->from), d.text.PositionOf(t->to))}};
}

json LanguageServer::completion(const Document& d, LspPosition p) const {
  // Only the text from the start of the line to the cursor counts, as the patterns below are
  // anchored to its end. m refers into this string, which therefore has to outlive the matches.
  const std::string line = d.text.LineText(p.line).substr(0, d.text.Offset(p) - d.text.Offset({p.line, 0}));
  json items = json::array();
  const auto replacing = [&](std::size_t typed) {
    // typed is a length in bytes, while the position counts UTF-16 units. The two agree because
    // the patterns let only ASCII characters into the replaced part.
    return range({p.line, p.character - static_cast<std::int64_t>(typed)}, p);
  };
  static const std::regex slotTyped("@(14|13|10|9)-([0-9]*)$");
  static const std::regex atTyped("@([A-Za-z']*)$");
  // A line such as "#A @" fits both this pattern and atTyped. The tag branch is tried first, so it
  // gets the tags.
  static const std::regex tagTyped("^#([A-Za-z@ ]*)$");
  static const std::regex macroTyped("\\$([A-Za-z0-9_#+()]*)$");
  std::smatch m;
  if (std::regex_search(line, m, slotTyped)) {
    const std::int64_t form = std::stoll(m[1]);
    std::set<std::int64_t> seen;
    for (const PieceOutline::Slot& s : d.piece->outline.slots) {
      // A slot defined more than once is offered once. The form is compared first, so that slots
      // of other forms do not enter seen.
      if (s.form != form || !seen.insert(s.number).second) continue;
      items.push_back({{"label", std::to_string(s.number)}, {"kind", 12}, {"detail", slotName(s.form, s.number)},
                       {"textEdit", {{"range", replacing(static_cast<std::size_t>(m[2].length()))}, {"newText", std::to_string(s.number)}}}});
    }
  } else if (std::regex_search(line, m, macroTyped)) {
    std::set<std::string> seen;
    for (const PieceOutline::Macro& mac : d.piece->outline.macros) {
      if (!seen.insert(mac.name).second) continue;
      std::string params;
      // The first parameter brings the "{" and later ones a ",": a and b give "{a,b}" once the
      // line below closes it. Without parameters the string stays empty.
      for (const std::string& a : mac.parameters) params += (params.empty() ? "{" : ",") + a;
      if (!params.empty()) params += "}";
      // Only the letters after the "$" are replaced, because mac.name comes without it.
      items.push_back({{"label", mac.name}, {"kind", 3}, {"detail", "$" + mac.name + params},
                       {"textEdit", {{"range", replacing(static_cast<std::size_t>(m[1].length()))}, {"newText", mac.name}}}});
    }
  } else if (std::regex_search(line, m, tagTyped)) {
    for (const MMLSyntax::Command& c : MMLSyntax::Commands()) {
      if (c.section != Section::Tag) continue;
      // The whole typed line is replaced, its "#" included, so the name inserted has to bring its
      // own.
      items.push_back({{"label", std::string(c.name)}, {"kind", 14}, {"detail", MMLSyntax::Signature(c)},
                       {"documentation", {{"kind", "markdown"}, {"value", markdownOf(c)}}},
                       {"textEdit", {{"range", replacing(line.size())}, {"newText", std::string(c.name)}}}});
    }
  } else if (std::regex_search(line, m, atTyped)) {
    for (const MMLSyntax::Command& c : MMLSyntax::Commands()) {
      if (c.section != Section::At) continue;
      // m[0] includes the "@", so the inserted name replaces that as well, unlike the macro
      // branch, which keeps its "$".
      items.push_back({{"label", std::string(c.name)}, {"kind", 3}, {"detail", MMLSyntax::Signature(c)},
                       {"documentation", {{"kind", "markdown"}, {"value", markdownOf(c)}}},
                       {"textEdit", {{"range", replacing(static_cast<std::size_t>(m[0].length()))}, {"newText", std::string(c.name)}}}});
    }
  }
  return {{"isIncomplete", false}, {"items", items}};
}

json LanguageServer::signatureHelp(const Document& d, LspPosition p) const {
  const std::size_t at = d.text.Offset(p);
  const std::size_t lineStart = d.text.Offset({p.line, 0});
  const std::string& text = d.text.Text();
  // Walks back from the cursor to the nearest command that ends before it, passing over numbers
  // and operators. Another kind of token or an earlier line ends the search without help.
  for (auto it = d.scan.tokens.rbegin(); it != d.scan.tokens.rend(); ++it) {
    if (it->to > at) continue;
    if (it->from < lineStart) break;
    if (it->kind == Kind::Number || it->kind == Kind::Operator) continue;
    if (it->kind != Kind::AtCommand || it->command == nullptr || it->command->arguments.empty()) break;
    const std::string between = text.substr(it->to, at - it->to);
    // Text that cannot belong to arguments between the command and the cursor means the cursor has
    // left them.
    if (between.find_first_not_of("0123456789,-. \t") != std::string::npos) break;
    // The commas before the cursor give the index of the value being typed: after "1,2," it is 2.
    const std::size_t index = static_cast<std::size_t>(std::count(between.begin(), between.end(), ','));
    const MMLSyntax::Command& c = *it->command;
    json parameters = json::array();
    for (const std::string& a : MMLSyntax::Arguments(c)) parameters.push_back({{"label", a}});
    // The values are still being typed, so the count is given as 0 and names after a "..." are not
    // guessed at.
    const std::string name = argumentName(c, index, 0);
    const std::vector<std::string> names = MMLSyntax::Arguments(c);
    std::size_t active = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Repeated values lead back to the name they share: with a, b, c, ..., z the fifth value is
      // named c, and parameter 2 is highlighted.
      if (names[i] == name) active = i;
    }
    return {{"signatures", {{{"label", std::string(c.name) + " " + std::string(c.arguments)},
                             {"documentation", {{"kind", "markdown"}, {"value", std::string(c.meaning)}}},
                             {"parameters", parameters}}}},
            {"activeSignature", 0},
            {"activeParameter", active}};
  }
  return nullptr;
}

namespace {

// The macro named at the place: a call's (as the compiler read it) or a
// definition's name.
std::optional<std::string> macroAt(const LanguageServer::Document& d, LspPosition p) {
  const auto place = d.text.CompilerPlace(d.text.Offset(p));
  const std::int64_t line = place.first;
  const std::int64_t column = place.second;
  // The end is included, so a cursor right after the last letter still counts as on the name. The
  // pairs compare by line first, then by column.
  const auto inside = [&](const SourceSpan& s) {
    return s.file.empty() && std::pair{line, column} >= std::pair{s.line, s.column} &&
           std::pair{line, column} <= std::pair{s.endLine, s.endColumn};
  };
  for (const PieceOutline::Call& c : d.piece->outline.calls) {
    if (inside(c.at)) return c.name;
  }
  for (const PieceOutline::Macro& m : d.piece->outline.macros) {
    // The second test takes in the place one column before the name, where a definition's "$"
    // stands.
    if (inside(m.nameAt) || (m.nameAt.file.empty() && m.nameAt.line == line && m.nameAt.column == column + 1)) {
      return m.name;
    }
  }
  return std::nullopt;
}

}  // namespace

json LanguageServer::definition(const Document& d, LspPosition p) const {
  if (const auto name = macroAt(d, p)) {
    json out = json::array();
    for (const PieceOutline::Macro& m : d.piece->outline.macros) {
      // Definitions in included files count too; location gives those the URI of their own file.
      if (m.name == *name) out.push_back(location(d, m.nameAt));
    }
    return out;
  }
  const MMLToken* t = commandOf(d.scan, d.scan.At(d.text.Offset(p)));
  if (t != nullptr && t->kind == Kind::AtCommand && t->command != nullptr && t->command->name == "@") {
    // Here a cursor on the numbers of a selection works as well as one on the "@", since commandOf
    // has moved t to the command.
    if (const auto s = selection(argumentsAfter(d.text.Text(), t->to))) {
      json out = json::array();
      for (const PieceOutline::Slot& slot : d.piece->outline.slots) {
        if (slot.form == s->first && slot.number == s->second) out.push_back(location(d, slot.at));
      }
      return out;
    }
  }
  return nullptr;
}

json LanguageServer::references(const Document& d, LspPosition p, bool declaration) const {
  const auto name = macroAt(d, p);
  // Only macros have references; anywhere else the answer is null rather than an empty list.
  if (!name) return nullptr;
  json out = json::array();
  if (declaration) {
    for (const PieceOutline::Macro& m : d.piece->outline.macros) {
      if (m.name == *name) out.push_back(location(d, m.nameAt));
    }
  }
  for (const PieceOutline::Call& c : d.piece->outline.calls) {
    if (c.name == *name) out.push_back(location(d, c.at));
  }
  return out;
}

// Collects edits for each definition and call of the macro in the piece, those in included files
// among them, and leaves applying them to the editor. The errors thrown here reach the client
// through Receive.
json LanguageServer::rename(const Document& d, LspPosition p, const std::string& newName) const {
  const auto name = macroAt(d, p);
  if (!name) throw RequestError{kInvalidParams, "no macro here to rename"};
  if (!validName(newName)) {
    throw RequestError{kInvalidParams, "'" + newName + "' is not a macro name (a letter or _, then letters, "
                                       "digits and _ # + ( ))"};
  }
  json changes = json::object();
  const auto edit = [&](SourceSpan s) {
    const json at = location(d, s);
    // The edits are grouped by file. A URI met for the first time starts as null and becomes an
    // array on push_back.
    changes[at["uri"].get<std::string>()].push_back({{"range", at["range"]}, {"newText", newName}});
  };
  for (const PieceOutline::Macro& m : d.piece->outline.macros) {
    if (m.name == *name) edit(m.nameAt);
  }
  for (const PieceOutline::Call& c : d.piece->outline.calls) {
    if (c.name != *name) continue;
    // A copy is moved, because d is const and the call's span starts at its "$". A definition's
    // nameAt covers the name alone and needs no such step.
    SourceSpan s = c.at;
    s.column += 1;  // after the "$"
    edit(s);
  }
  return {{"changes", changes}};
}

json LanguageServer::symbols(const Document& d) const {
  json out = json::array();
  const auto symbol = [&](const std::string& name, int kind, json whole, json selection) {
    out.push_back({{"name", name}, {"kind", kind}, {"range", whole}, {"selectionRange", selection}});
  };
  // The tracks as the compiler read them, where they are written in this text.
  for (const PieceOutline::Track& t : d.piece->outline.tracks) {
    if (!t.at.file.empty()) continue;
    const json whole = location(d, t.at)["range"];
    // The selection is an empty range at the track's start; the protocol wants it to lie inside
    // the whole range.
    symbol("track " + std::to_string(t.number), 3, whole, {{"start", whole["start"]}, {"end", whole["start"]}});
  }
  for (const PieceOutline::Macro& m : d.piece->outline.macros) {
    if (m.definition.file.empty()) symbol("$" + m.name, 12, location(d, m.definition)["range"], location(d, m.nameAt)["range"]);
  }
  for (const PieceOutline::Slot& s : d.piece->outline.slots) {
    if (!s.at.file.empty()) continue;
    const json at = location(d, s.at)["range"];
    // These kinds are the protocol's SymbolKind values, a different numbering from the kinds in
    // completion: 23 is a struct and 26 a type parameter.
    symbol(slotName(s.form, s.number), s.form == MOscillator::kOPM ? 23 : 26, at, at);
  }
  return out;
}

json LanguageServer::folding(const Document& d) const {
  json out = json::array();
  const auto fold = [&](std::size_t from, std::size_t to, const char* kind) {
    const LspPosition a = d.text.PositionOf(from);
    const LspPosition b = d.text.PositionOf(to > from ? to - 1 : to);
    // A span within one line has nothing to fold.
    if (b.line <= a.line) return;
    json f = {{"startLine", a.line}, {"endLine", b.line}};
    if (kind != nullptr) f["kind"] = kind;
    out.push_back(f);
  };
  for (const MMLToken& t : d.scan.tokens) {
    if (t.kind == Kind::Comment) fold(t.from, t.to, "comment");
  }
  // Lines of the compiler's places (from 1): a span over lines folds.
  const auto foldSpan = [&](const SourceSpan& s, const char* kind) {
    if (!s.file.empty()) return;
    const LspPosition a = d.text.FromCompiler(s.line, s.column);
    const LspPosition b = d.text.FromCompiler(s.endLine, s.endColumn);
    fold(d.text.Offset(a), d.text.Offset(b), kind);
  };
  for (const PieceOutline::Macro& m : d.piece->outline.macros) foldSpan(m.definition, nullptr);
  for (const PieceOutline::Track& t : d.piece->outline.tracks) foldSpan(t.at, "region");
  for (const PieceOutline::Slot& s : d.piece->outline.slots) foldSpan(s.at, nullptr);
  return out;
}

json LanguageServer::semanticTokens(const Document& d) const {
  std::vector<std::int64_t> data;
  LspPosition last;
  const auto add = [&](LspPosition a, std::int64_t length, TokenType type, int modifiers) {
    // Returning before last is set matters: an empty piece is not sent, so the next token must not
    // count from it.
    if (length <= 0) return;
    data.push_back(a.line - last.line);
    data.push_back(a.line == last.line ? a.character - last.character : a.character);
    data.push_back(length);
    data.push_back(type);
    data.push_back(modifiers);
    last = a;
  };
  for (const MMLToken& t : d.scan.tokens) {
    const auto type = typeOf(t.kind);
    if (!type) continue;
    // Bit 0 stands for the first name in the legend's tokenModifiers, "declaration".
    const int modifiers = t.kind == Kind::MacroName ? 1 : 0;
    // One token per line: a comment over lines is cut at each break.
    LspPosition a = d.text.PositionOf(t.from);
    const LspPosition b = d.text.PositionOf(t.to);
    for (; a.line < b.line; a = {a.line + 1, 0}) {
      // A column far past the end of any line; this relies on Offset bringing it back to the
      // line's end.
      const std::size_t lineEnd = d.text.Offset({a.line, 1 << 30});
      add(a, d.text.PositionOf(lineEnd).character - a.character, *type, modifiers);
    }
    // The rest on the last line, or the whole of a token that fits on one line. It is empty, and
    // dropped by add, when the token ends at the start of a line.
    add(a, b.character - a.character, *type, modifiers);
  }
  return {{"data", data}};
}

json LanguageServer::timeAt(const Document& d, LspPosition p) const {
  // The note written at the place, else the first one written after it.
  const auto place = d.text.CompilerPlace(d.text.Offset(p));
  const NoteSpan* best = nullptr;
  for (const auto& track : d.piece->notes) {
    for (const NoteSpan& n : track) {
      if (!n.file.empty()) continue;
      const bool holds = std::pair{n.line, n.column} <= place && place < std::pair{n.endLine, n.endColumn};
      // A note that holds the place gets the place itself as its key, the smallest the next line
      // lets through, so it is preferred to notes written further on.
      const auto key = holds ? place : std::pair{n.line, n.column};
      // Notes that end at or before the place are passed over.
      if (key < place) continue;
      const auto bestKey = best == nullptr ? key : std::pair{best->line, best->column};
      if (best == nullptr || key < bestKey || (key == bestKey && n.startMSec < best->startMSec)) best = &n;
    }
  }
  // With no note at or after the place, the answer is null.
  if (best == nullptr) return nullptr;
  return {{"msec", best->startMSec},
          {"tick", best->startTick},
          {"track", best->track},
          {"range", range(d.text.FromCompiler(best->line, best->column), d.text.FromCompiler(best->endLine, best->endColumn))}};
}

json LanguageServer::notesAt(const Document& d, double msec) const {
  json out = json::array();
  for (const auto& track : d.piece->notes) {
    for (const NoteSpan& n : track) {
      // A note sounds from its start up to but not including its end: of one ending at 500 ms and
      // one starting there, only the second is given for 500. Notes from included files are left
      // out because the ranges refer to this document.
      if (!n.file.empty() || n.startMSec > msec || msec >= n.startMSec + n.lengthMSec) continue;
      out.push_back({{"track", n.track},
                     {"pitch", n.pitch},
                     {"msec", n.startMSec},
                     {"lengthMsec", n.lengthMSec},
                     {"range", range(d.text.FromCompiler(n.line, n.column), d.text.FromCompiler(n.endLine, n.endColumn))}});
    }
  }
  return out;
}

}  // namespace orvello
