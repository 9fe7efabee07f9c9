// The pieces of an MML text as an editor shows them: comments, tags, macros, notes, commands, numbers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "orvello/mmlsyntax/MMLSyntax.h"

namespace orvello {

// A scan of the text as written (before any pass of the compiler): what
// each stretch of bytes is, for highlighting, hover and folding. The
// commands are the command table's; how a tag, comment, macro or note is
// written is the guide's.
struct MMLToken {
  enum class Kind {
    Comment,
    Tag,          // "#TITLE", "#OPM@"
    TagValue,     // the text after a tag that takes text
    Path,         // an include line's "path"
    Number,
    Note,         // a letter and its accidentals
    Rest,
    Command,      // a letter command or mark of the table ("o", "ns", "<", "[")
    AtCommand,    // "@e", "@'a'", "@"
    Repeat,       // "/:", ":/", "/"
    MacroName,    // the name of a definition, "$" included
    MacroCall,    // "$name"
    Parameter,    // a parameter in a definition's "{...}", "%x" in its body
    Operator,     // "&", "*", ",", "-", "=", "{", "}", "%", "."
    Separator,    // ";" that starts the next track
    DefinitionEnd,  // ";" that ends a macro definition
    Unknown,
  };
  Kind kind = Kind::Unknown;
  std::size_t from = 0;
  std::size_t to = 0;
  // The command table's row of a command, tag, comment or repeat; else null.
  const MMLSyntax::Command* command = nullptr;
};

struct MMLScan {
  std::vector<MMLToken> tokens;

  static MMLScan Of(const std::string& text);
  // The token that holds byte at (or ends right before it); null if none.
  const MMLToken* At(std::size_t at) const;
};

}  // namespace orvello
