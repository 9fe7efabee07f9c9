// orvello_syntax: writes, or checks, what is made from the command table: the guide's tables, the TextMate grammar, the page's module.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "orvello/mmlsyntax/MMLSyntax.h"

namespace {

using orvello::MMLSyntax;
using Section = MMLSyntax::Section;
using nlohmann::json;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The guide with each table between "<!-- commands: NAME -->" and
// "<!-- end of commands -->" made anew from the table.
std::string guide(const std::string& text) {
  static const std::regex block("(<!-- commands: (\\w+) -->\\n)[\\s\\S]*?(<!-- end of commands -->)");
  std::string out;
  auto from = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), block), end; it != end; ++it) {
    const std::smatch& m = *it;
    out.append(from, m[0].first);
    std::string table;
    for (const Section s : {Section::Letter, Section::At, Section::Tag, Section::Comment, Section::Repeat}) {
      if (MMLSyntax::SectionName(s) == m[2].str()) table = MMLSyntax::GuideTable(s);
    }
    out += m[1].str() + table + m[3].str();
    from = m[0].second;
  }
  out.append(from, text.cend());
  return out;
}

// A regular expression's alternation of names, longest first, escaped.
std::string alternation(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  for (const std::string& n : names) {
    std::string escaped;
    for (char c : n) {
      if (std::string("\\^$.|?*+()[]{}/").find(c) != std::string::npos) escaped += '\\';
      escaped += c == ' ' ? std::string("\\s+") : std::string(1, c);
    }
    out += (out.empty() ? "" : "|") + escaped;
  }
  return out;
}

// The TextMate grammar: tag names, at-command selectors and letter
// commands from the table; the forms of comments, macros, notes and
// numbers as the guide describes them.
json textmate() {
  std::vector<std::string> tags, valueTags, at, letters;
  for (const MMLSyntax::Command& c : MMLSyntax::Commands()) {
    if (c.section == Section::Tag) {
      const std::string name(c.name.substr(1));
      if (name == "OPM@" || name == "OPN@" || name == "INCLUDE") continue;
      (c.arguments.empty() ? tags : valueTags).push_back(name);
    } else if (c.section == Section::At && c.name.size() > 1 && c.name != "@'") {
      at.emplace_back(c.name.substr(1));
    } else if (c.section == Section::Letter && c.name != "c" && c.name != "r" && c.name != "@") {
      letters.emplace_back(c.name);
    }
  }
  std::vector<std::string> punctuation, words;
  for (const std::string& l : letters) (std::isalpha(static_cast<unsigned char>(l[0])) ? words : punctuation).push_back(l);
  const json number = {{"name", "constant.numeric.orvello"}, {"match", "%?-?[0-9]+(?:\\.[0-9]+)?\\.*"}};
  json g;
  g["$schema"] = "https://raw.githubusercontent.com/martinring/tmlanguage/master/tmlanguage.json";
  g["name"] = "Orvello MML";
  g["scopeName"] = "source.orvello";
  g["fileTypes"] = {"orv", "mml"};
  g["comment"] = "Made from the command table (src/orvello/mmlsyntax) by scripts/update-syntax; do not edit.";
  g["patterns"] = json::array();
  for (const char* p : {"comment", "tag", "macro", "command"}) g["patterns"].push_back({{"include", std::string("#") + p}});
  json& r = g["repository"];
  r["comment"]["patterns"] = {
      {{"name", "comment.block.orvello"}, {"begin", "/\\*"}, {"end", "\\*/"}},
      {{"name", "comment.block.backquote.orvello"}, {"begin", "`"}, {"end", "`"}}};
  r["tag"]["patterns"] = {
      {{"match", "^(#INCLUDE)\\s+(\"[^\"]*\")"},
       {"captures", {{"1", {{"name", "keyword.control.import.orvello"}}}, {"2", {{"name", "string.quoted.double.orvello"}}}}}},
      {{"begin", "^(#(?:OPM|OPN)@)([0-9]+)\\s*(\\{)"},
       {"beginCaptures", {{"1", {{"name", "keyword.other.tag.orvello"}}}, {"2", {{"name", "entity.name.type.timbre.orvello"}}}, {"3", {{"name", "punctuation.section.braces.begin.orvello"}}}}},
       {"end", "\\}"},
       {"endCaptures", {{"0", {{"name", "punctuation.section.braces.end.orvello"}}}}},
       {"name", "meta.definition.timbre.orvello"},
       {"patterns", {{{"include", "#comment"}}, number}}},
      {{"match", "^(#(?:WAV10|WAV13|WAV9))\\s+([0-9]+)(.*)$"},
       {"captures", {{"1", {{"name", "keyword.other.tag.orvello"}}}, {"2", {{"name", "entity.name.type.wave.orvello"}}}, {"3", {{"name", "constant.other.wave.orvello"}}}}}},
      {{"match", "^#(?:" + alternation(tags) + ")\\b"}, {"name", "keyword.other.tag.orvello"}},
      {{"match", "^(#(?:" + alternation(valueTags) + "))\\b(.*)$"},
       {"captures", {{"1", {{"name", "keyword.other.tag.orvello"}}}, {"2", {{"name", "string.unquoted.tag.orvello"}}}}}},
      {{"match", "^#[A-Za-z][A-Za-z0-9_]*.*$"}, {"name", "invalid.illegal.tag.orvello"}}};
  const std::string name = "[A-Za-z_][A-Za-z0-9_#+()]*";
  r["macro"]["patterns"] = {
      {{"match", "(\\$)(" + name + ")\\s*(\\{[^}]*\\})?\\s*(=)"},
       {"captures", {{"1", {{"name", "punctuation.definition.macro.orvello"}}}, {"2", {{"name", "entity.name.function.macro.orvello"}}}, {"3", {{"name", "variable.parameter.orvello"}}}, {"4", {{"name", "keyword.operator.assignment.orvello"}}}}}},
      {{"match", "\\$" + name}, {"name", "variable.other.macro.orvello"}},
      {{"match", "%[A-Za-z_][A-Za-z0-9_]*"}, {"name", "variable.parameter.orvello"}}};
  r["command"]["patterns"] = {
      {{"match", "@'[A-Za-z]*'"}, {"name", "support.function.at.orvello"}},
      {{"match", "(?i)@(?:" + alternation(at) + ")?"}, {"name", "support.function.at.orvello"}},
      {{"match", "(?i)[a-g][#+\\-]*"}, {"name", "keyword.other.note.orvello"}},
      {{"match", "(?i)r"}, {"name", "keyword.other.rest.orvello"}},
      {{"match", "(?i)(?:" + alternation(words) + ")"}, {"name", "keyword.control.orvello"}},
      number,
      {{"match", "/:|:/"}, {"name", "keyword.control.repeat.orvello"}},
      {{"match", ";"}, {"name", "punctuation.terminator.track.orvello"}},
      {{"match", "[\\[\\]{}]"}, {"name", "punctuation.section.orvello"}},
      {{"match", "(?:" + alternation(punctuation) + ")|[&*/,]"}, {"name", "keyword.operator.orvello"}}};
  return g;
}

// The page's module: each command's section, names and arguments, from
// which the page's editor (web/src/mml.js) highlights.
std::string pageModule() {
  std::string rows;
  for (const MMLSyntax::Command& c : MMLSyntax::Commands()) {
    json names = json::array();
    for (std::string_view n : MMLSyntax::Names(c)) names.push_back(std::string(n));
    const json row = {{"section", std::string(MMLSyntax::SectionName(c.section))},
                      {"names", names},
                      {"arguments", std::string(c.arguments)}};
    rows += "  " + row.dump() + ",\n";
  }
  return "// The command table for the page's editor (mml.js): made from src/orvello/mmlsyntax by\n"
         "// scripts/update-syntax; do not edit.\n"
         "export const commands = [\n" + rows + "];\n";
}

// Writes text to path, or with check only compares; true when they agree.
bool update(const std::string& path, const std::string& text, bool check) {
  if (slurp(path) == text) return true;
  if (check) {
    std::cerr << "orvello_syntax: " << path << " is not what the command table makes (scripts/update-syntax writes it)\n";
    return false;
  }
  std::ofstream(path, std::ios::binary) << text;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = "usage: orvello_syntax [--check] GUIDE.md GRAMMAR.tmLanguage.json PAGE.js\n";
  int i = 1;
  const bool check = argc > 1 && std::string(argv[1]) == "--check";
  if (check) ++i;
  if (argc - i != 3) {
    std::cerr << usage;
    return 2;
  }
  const std::string guidePath = argv[i];
  const std::string grammarPath = argv[i + 1];
  const std::string pagePath = argv[i + 2];
  const std::string text = slurp(guidePath);
  if (text.find("<!-- commands: ") == std::string::npos) {
    std::cerr << "orvello_syntax: " << guidePath << " has no command tables\n";
    return 1;
  }
  bool same = update(guidePath, guide(text), check);
  same = update(grammarPath, textmate().dump(2) + "\n", check) && same;
  same = update(pagePath, pageModule(), check) && same;
  return same ? 0 : 1;
}
