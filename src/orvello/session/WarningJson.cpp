// A warning record written as the JSON object of --check --json and the page.
#include "orvello/session/WarningJson.h"

namespace orvello {

// Turns warning records into JSON values and those into text. List calls Of for each record, and
// Text runs last, so a caller can nest the values in a larger document and serialize it once.
// Nothing is kept between calls.
nlohmann::json WarningJson::Of(const MWarning::Record& r, const std::string& name) {
  // With name song.orv, a place whose file is empty reports song.orv; a place in an included file
  // keeps its own name.
  const auto file = [&name](const std::string& f) { return f.empty() ? name : f; };
  nlohmann::json calls = nlohmann::json::array();
  for (const MWarning::Call& c : MWarning::Calls(r)) {
    calls.push_back({{"macro", c.macro}, {"file", file(c.file)}, {"line", c.line}, {"column", c.column}});
  }
  // Made an array at once, since a default value with nothing pushed would come out as null, not
  // [].
  nlohmann::json included = nlohmann::json::array();
  for (const MWarning::Site& s : r.includedFrom) {
    included.push_back({{"file", file(s.file)}, {"line", s.line}, {"column", s.column}});
  }
  return {{"file", file(r.file)},
          {"line", r.line},
          {"column", r.column},
          {"endLine", r.endLine},
          {"endColumn", r.endColumn},
          {"code", r.index},
          {"severity", "warning"},
          {"message",
           {{"en", MWarning::Text(r, MWarning::Lang::English)},
            {"ja", MWarning::Text(r, MWarning::Lang::Japanese)}}},
          {"track", r.track >= 0 ? nlohmann::json(r.track) : nlohmann::json()},
          {"calls", calls},
          {"includedFrom", included}};
}

nlohmann::json WarningJson::List(const std::vector<MWarning::Record>& records, const std::string& name) {
  nlohmann::json out = nlohmann::json::array();
  for (const MWarning::Record& r : records) out.push_back(Of(r, name));
  return out;
}

std::string WarningJson::Text(const nlohmann::json& j) {
  // The library's default handler throws on invalid UTF-8; -1 leaves out line breaks and
  // indentation.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvello
