// Format names and extensions.
#include "orvello2wav/OutputFormat.h"

namespace orvello {

// Matches format names and file extensions against the one table in Name, trying the kinds in the
// order of All. Extension puts a dot before the name, and both lookups compare through
// EndsWithNoCase.
std::optional<OutputFormat::Kind> OutputFormat::Named(std::string_view name) {
  for (const Kind k : All) {
    // The equal size turns the suffix test into a whole match: "xwav" ends with "wav" but names no
    // format.
    if (name.size() == Name(k).size() && EndsWithNoCase(name, Name(k))) return k;
  }
  return std::nullopt;
}

bool OutputFormat::EndsWithNoCase(std::string_view s, std::string_view tail) {
  // Keeps the subtraction below from wrapping round when tail is the longer.
  if (s.size() < tail.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const std::string_view end = s.substr(s.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (lower(end[i]) != lower(tail[i])) return false;
  }
  return true;
}

std::optional<OutputFormat::Kind> OutputFormat::OfFileName(std::string_view path) {
  for (const Kind k : All) {
    // The dot counts: "a.FLAC" is Flac, "myflac" is nothing.
    if (EndsWithNoCase(path, Extension(k))) return k;
  }
  return std::nullopt;
}

std::string_view OutputFormat::Name(Kind kind) {
  switch (kind) {
    case Kind::Wav:
      return "wav";
    case Kind::Flac:
      return "flac";
    case Kind::Ogg:
      return "ogg";
    case Kind::Mp3:
      return "mp3";
    case Kind::Midi:
      return "mid";
  }
  return "wav";
}

std::string OutputFormat::Extension(Kind kind) {
  return "." + std::string(Name(kind));
}

std::string OutputFormat::NameList() {
  std::string list;
  for (const Kind k : All) {
    if (!list.empty()) list += ", ";
    list += Name(k);
  }
  return list;
}

}  // namespace orvello
