// Format names and extensions.
#include "orvello2wav/OutputFormat.h"

namespace orvello {

// Name is the single source of the format names: Named, Extension and NameList build on it, and
// the searches walk All. A new kind therefore needs an entry in All as well as a case in Name.
std::optional<OutputFormat::Kind> OutputFormat::Named(std::string_view name) {
  for (const Kind k : All) {
    if (name == Name(k)) return k;
  }
  return std::nullopt;
}

std::optional<OutputFormat::Kind> OutputFormat::OfFileName(std::string_view path) {
  for (const Kind k : All) {
    const std::string ext = Extension(k);
    // The length check comes first because the subtraction is unsigned: for a path of one byte it
    // would wrap and substr would throw.
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return k;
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
