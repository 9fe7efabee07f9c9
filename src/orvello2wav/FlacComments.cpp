// Adding Vorbis comments to a FLAC stream's metadata as it is written.
#include "orvello2wav/FlacComments.h"

#include <optional>

#include "orvello2wav/VorbisComments.h"

namespace orvello {

namespace {

// Splices entries into the comment block of a FLAC stream that arrives in arbitrary chunks. Add
// collects bytes until metadataLength finds the end of the block marked last, then withEntries
// rebuilds the blocks and later chunks pass straight through. The growth in bytes is remembered,
// so InFile can shift stream positions only once that rebuild has happened.
constexpr std::size_t kSignature = 4;  // "fLaC"
constexpr std::size_t kBlockHeader = 4;
constexpr unsigned kLast = 0x80;
constexpr unsigned kVorbisComment = 4;
constexpr std::size_t kMaxBlock = 0xFFFFFF;

// Reads the 24-bit big-endian length after the flag byte: 00 01 02 gives 258. The caller must have
// all four header bytes at hand; the casts keep bytes above 0x7F from turning negative.
std::size_t blockLength(const std::string& s, std::size_t at) {
  return (std::size_t{static_cast<unsigned char>(s[at + 1])} << 16) |
         (std::size_t{static_cast<unsigned char>(s[at + 2])} << 8) |
         static_cast<unsigned char>(s[at + 3]);
}

std::string blockHeader(unsigned flagsAndType, std::size_t length) {
  return {static_cast<char>(flagsAndType), static_cast<char>((length >> 16) & 0xFF),
          static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
}

// The length of the metadata that s starts with, once it is all there; 0
// while it is not; npos where s is no FLAC stream.
std::size_t metadataLength(const std::string& s) {
  if (s.size() < kSignature) return 0;
  if (s.compare(0, kSignature, "fLaC") != 0) return std::string::npos;
  for (std::size_t at = kSignature; at + kBlockHeader <= s.size();) {
    const std::size_t end = at + kBlockHeader + blockLength(s, at);
    if (end > s.size()) return 0;
    if ((static_cast<unsigned char>(s[at]) & kLast) != 0) return end;
    at = end;
  }
  return 0;
}

}  // namespace

FlacComments::FlacComments(std::vector<std::string> e) : entries(std::move(e)) {}

std::vector<std::string> FlacComments::Add(const void* data, std::size_t size) {
  const std::string bytes(static_cast<const char*>(data), size);
  if (whole) return {bytes};
  held += bytes;
  const std::size_t length = metadataLength(held);
  if (length == 0) return {};
  whole = true;
  // Not FLAC: everything held goes out unchanged, and added stays 0, so InFile maps each position
  // to itself.
  if (length == std::string::npos) {
    std::string all = std::move(held);
    return {all};
  }
  metadataEnd = static_cast<std::int64_t>(length);
  const std::string rest = held.substr(length);
  // withEntries walks held to its end, so audio bytes left in it would be parsed as blocks.
  held.resize(length);
  const std::string metadata = withEntries();
  // If 100 bytes of metadata become 140, added is 40 and stream position 100 lies at 140 in the
  // file.
  added = static_cast<std::int64_t>(metadata.size()) - metadataEnd;
  held.clear();
  std::vector<std::string> out{metadata};
  if (!rest.empty()) out.push_back(rest);
  return out;
}

std::int64_t FlacComments::InFile(std::int64_t position) const {
  return whole && position >= metadataEnd ? position + added : position;
}

// libFLAC always writes a Vorbis comment block (its vendor string at least).
std::string FlacComments::withEntries() const {
  std::string out = held.substr(0, kSignature);
  bool found = false;
  for (std::size_t at = kSignature; at < held.size();) {
    const auto flags = static_cast<unsigned char>(held[at]);
    const std::size_t length = blockLength(held, at);
    std::string body = held.substr(at + kBlockHeader, length);
    if ((flags & ~kLast) == kVorbisComment && !found) {
      const std::optional<std::string> more = VorbisComments::Appended(body, 0, 0, entries);
      // A longer body would not fit the 24-bit length field.
      if (!more || more->size() > kMaxBlock) return held;
      body = *more;
      found = true;
    }
    // The original flags are kept, so the last-block mark survives.
    out += blockHeader(flags, body.size()) + body;
    // Steps by the old length, since at indexes held, not out.
    at += kBlockHeader + length;
  }
  return out;
}

}  // namespace orvello
