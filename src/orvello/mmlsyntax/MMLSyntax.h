// The table of every MML command: its name, arguments and meaning, for the guide, editors and highlighting.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvello {

// One description of each command of the language, from which the guide's
// command tables, the language server's hover texts, completions and
// signature help, the editors' highlighting grammar and the page's
// highlighting are made. A new command is one more row of Commands().
class MMLSyntax {
 public:
  // The guide's table a command stands in, which is also how it is written:
  // a letter, "@" and a selector, a "#" tag at a line's start, a comment or
  // a repeat mark.
  enum class Section { Letter, At, Tag, Comment, Repeat };

  struct Command {
    Section section;
    // As written, in lower case for letters and at-commands ("c", "@mh",
    // "#WAV10", "/:"); aliases: more names of the same row ("d e f g a b").
    std::string_view name;
    std::string_view aliases;
    // How the guide's first column writes it, where that is more than the
    // name in backquotes ("`/:` n … `:/`"); empty otherwise.
    std::string_view written;
    // The arguments' names, separated by ", "; "..." repeats the two before
    // it. Empty for none.
    std::string_view arguments;
    // What it does, and an example (both as the guide writes them).
    std::string_view meaning;
    std::string_view example;
  };

  static std::span<const Command> Commands();
  // The command of a section that a name stands for (letters and
  // at-commands in any case); nullptr for none.
  static const Command* Find(Section section, std::string_view name);
  // The name and the aliases of c.
  static std::vector<std::string_view> Names(const Command& c);
  // The argument names of c, "..." included.
  static std::vector<std::string> Arguments(const Command& c);
  // The selector letters of the at-commands, longest first ("mh", "ns",
  // ..., "'"), as a scanner tries them after "@"; "" (the bare "@") last.
  static std::vector<std::string_view> AtSelectors();
  // The guide's table of a section, as Markdown lines (header included).
  static std::string GuideTable(Section section);
  // "Letter", "At"...: the section's name in the guide's markers.
  static std::string_view SectionName(Section section);
  // c as a heading line: "`@e` env, attack, time, level, ..., release".
  static std::string Signature(const Command& c);
};

}  // namespace orvello
