// Adding entries to a Vorbis comment list.
#include "orvello2wav/VorbisComments.h"

namespace orvello {

// Splices entries into a serialized comment list: a walk over the vendor string and existing
// entries finds the list's end, the new ones go in there, and the count is raised. Reading a field
// needs four bytes from the given offset, which the walk checks beforehand.
std::uint32_t Little32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

void PutLittle32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

namespace {

std::string little32Bytes(std::uint32_t v) {
  std::string s(4, '\0');
  PutLittle32(s, 0, v);
  return s;
}

}  // namespace

std::vector<std::string> VorbisComments::LoopPoints(std::int64_t start, std::int64_t frames) {
  return {"LOOPSTART=" + std::to_string(start), "LOOPLENGTH=" + std::to_string(frames)};
}

std::optional<std::string> VorbisComments::Appended(const std::string& bytes, std::size_t at,
                                                    std::size_t after,
                                                    const std::vector<std::string>& entries) {
  // The sum is tested first because the unsigned subtraction would wrap. The 8 bytes are the
  // vendor length and the count.
  if (bytes.size() < at + after || bytes.size() - at - after < 8) return std::nullopt;
  const std::size_t end = bytes.size() - after;
  std::size_t p = at;
  const std::size_t vendor = Little32(bytes, p);
  // Comparing with the room left, less both fields, keeps a huge length from carrying p past end.
  if (vendor > end - p - 8) return std::nullopt;
  p += 4 + vendor;
  const std::size_t countAt = p;
  const std::uint32_t count = Little32(bytes, p);
  p += 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (end - p < 4) return std::nullopt;
    const std::size_t length = Little32(bytes, p);
    if (length > end - p - 4) return std::nullopt;
    p += 4 + length;
  }
  std::string added;
  for (const std::string& e : entries) {
    // "LOOPSTART=0" becomes the length 11 in four bytes, then its 11 characters.
    added += little32Bytes(static_cast<std::uint32_t>(e.size())) + e;
  }
  std::string out = bytes.substr(0, p) + added + bytes.substr(p);
  // countAt still holds, as the insertion lies behind it.
  PutLittle32(out, countAt, count + static_cast<std::uint32_t>(entries.size()));
  return out;
}

}  // namespace orvello
