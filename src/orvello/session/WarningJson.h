// The compiler's warnings as JSON for tools: the one form --check --json prints and the page reads.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "orvello/mwarning/MWarning.h"

namespace orvello {

class WarningJson {
 public:
  // r as one object: its "file" (name for the input's own text, else the
  // included file's name as the include line wrote it), "line", "column",
  // "endLine", "endColumn", "code" (the message's number), "severity",
  // "message" in "en" and "ja", "track" (null when found before the text
  // was split into tracks), the macro "calls" it came through, innermost
  // first, and the include lines it was "includedFrom", innermost first.
  static nlohmann::json Of(const MWarning::Record& r, const std::string& name);
  // Every record, in order, as an array of those.
  static nlohmann::json List(const std::vector<MWarning::Record>& records, const std::string& name);
  // j as JSON text on one line. Bytes that are not UTF-8 (a quoted detail
  // or a name from a Latin-1 file) are replaced rather than refused: the
  // text stays one valid document.
  static std::string Text(const nlohmann::json& j);
};

}  // namespace orvello
