// Signatures of common binary files, and the NUL byte no text holds.
#include "orvello2wav/TextCheck.h"

#include <array>
#include <string_view>

namespace orvello {

namespace {

struct Signature {
  std::string_view bytes;
  const char* what;
};

// At the start of the file: audio, images, archives and programs that a
// composer might pass by mistake, none of them a plausible start of a piece.
// Most also hold a NUL early on; the name makes the message clearer.
constexpr std::array<Signature, 14> kSignatures = {{
    {"RIFF", "a WAV/RIFF file"},
    {"RIFX", "a RIFF file"},
    {"\x7F" "ELF", "an ELF program"},
    {"fLaC", "a FLAC file"},
    {"OggS", "an Ogg file"},
    {"\xFF\xFB", "an MP3 file"},
    {"MThd", "a MIDI file"},
    {"\x89PNG", "a PNG image"},
    {"\xFF\xD8\xFF", "a JPEG image"},
    {"GIF8", "a GIF image"},
    {"%PDF", "a PDF document"},
    {"PK\x03\x04", "a ZIP archive"},
    {"\x1F\x8B", "a gzip archive"},
    {"\xFD" "7zXZ", "an xz archive"},
}};

}  // namespace

std::string TextCheck::NotText(const std::string& head) {
  for (const Signature& s : kSignatures) {
    if (std::string_view(head).substr(0, s.bytes.size()) == s.bytes) return s.what;
  }
  const std::size_t nul = std::string_view(head).substr(0, HeadBytes).find('\0');
  if (nul != std::string::npos) return "a NUL byte at offset " + std::to_string(nul);
  return "";
}

}  // namespace orvello
