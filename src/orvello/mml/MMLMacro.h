// A macro's parameters and definition, as the macro pass keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvello/mml/MMLOriginMap.h"

namespace orvello {

// One parameter of a macro: its name (possibly empty) and its position in the
// definition's parameter list.
struct macroArg {
  std::string id;
  std::int64_t index = 0;
};

// One macro definition: its name, its body and its parameters, the latter
// ordered by decreasing name length so that a longer name is tried before a
// shorter one that is its prefix.
struct macro {
  std::string id;
  std::string code;
  std::vector<macroArg> args;
  // Where each byte of code was written.
  std::vector<MMLOrigin> codeOrigins;
};

}  // namespace orvello
