// Comments added to a Vorbis comment list: the loop points of Ogg and FLAC files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvello {

// A Vorbis comment list (a vendor string, a count, then that many
// "NAME=value" entries, each length-prefixed, little-endian) is how Ogg
// Vorbis and FLAC files carry their tags. libsndfile writes only the tags it
// knows; the loop points that game engines read (LOOPSTART and LOOPLENGTH,
// in frames) are added to the list on its way to the file.
// The little-endian 32-bit fields of a comment list and of an Ogg page.
std::uint32_t Little32(const std::string& s, std::size_t at);
void PutLittle32(std::string& s, std::size_t at, std::uint32_t v);

class VorbisComments {
 public:
  // "LOOPSTART=<start>" and "LOOPLENGTH=<frames>".
  static std::vector<std::string> LoopPoints(std::int64_t start, std::int64_t frames);

  // Appends entries to the list that starts at `at` in bytes and takes the
  // rest of them but `after` bytes (an Ogg packet's framing bit); nothing
  // when bytes do not hold a list there.
  static std::optional<std::string> Appended(const std::string& bytes, std::size_t at,
                                             std::size_t after,
                                             const std::vector<std::string>& entries);
};

}  // namespace orvello
