// The file formats the program writes, chosen by name or by extension.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvello {

class OutputFormat {
 public:
  // The sound formats, and a MIDI file (the piece's notes, no sound).
  enum class Kind { Wav, Flac, Ogg, Mp3, Midi };

  static constexpr std::array<Kind, 5> All = {Kind::Wav, Kind::Flac, Kind::Ogg, Kind::Mp3,
                                              Kind::Midi};

  // "wav", "flac", "ogg", "mp3" or "mid" in any case (as --format takes
  // it), else nothing.
  static std::optional<Kind> Named(std::string_view name);
  // The format whose extension ends path, in any case (".FLAC" too), else
  // nothing.
  static std::optional<Kind> OfFileName(std::string_view path);
  // Whether s ends with tail, ASCII letters matched in any case.
  static bool EndsWithNoCase(std::string_view s, std::string_view tail);
  static std::string_view Name(Kind kind);
  // ".wav", ".flac", ".ogg", ".mp3", ".mid".
  static std::string Extension(Kind kind);
  // "wav, flac, ogg, mp3, mid", for messages.
  static std::string NameList();
};

}  // namespace orvello
