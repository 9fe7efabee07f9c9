// Rewriting the serial number and checksum of each Ogg page.
#include "orvello2wav/OggSerial.h"

#include <array>

namespace orvello {

namespace {

// A page: "OggS", version, flags, granule (8), serial (4), sequence (4),
// checksum (4), segment count, then that many lacing values, then the body.
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kChecksumAt = 22;
constexpr std::size_t kSegmentsAt = 26;
constexpr std::size_t kHeaderSize = 27;

// The page checksum: CRC-32 of polynomial 0x04c11db7, most significant bit
// first, starting from 0, over the page with its checksum field zero.
const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

void putLittle32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::size_t OggSerial::wholePage() const {
  if (pending.size() < kHeaderSize) return 0;
  const auto segments = static_cast<unsigned char>(pending[kSegmentsAt]);
  if (pending.size() < kHeaderSize + segments) return 0;
  std::size_t size = kHeaderSize + segments;
  for (std::size_t i = 0; i < segments; ++i) {
    size += static_cast<unsigned char>(pending[kHeaderSize + i]);
  }
  return pending.size() >= size ? size : 0;
}

void OggSerial::Add(const void* data, std::size_t size) {
  pending.append(static_cast<const char*>(data), size);
  for (std::size_t page = wholePage(); page > 0; page = wholePage()) {
    std::string p = pending.substr(0, page);
    pending.erase(0, page);
    if (p.compare(0, 4, "OggS") == 0) {
      putLittle32(p, kSerialAt, Serial);
      putLittle32(p, kChecksumAt, 0);
      std::uint32_t crc = 0;
      for (const char c : p) {
        crc = (crc << 8) ^ crcTable()[((crc >> 24) ^ static_cast<unsigned char>(c)) & 0xFF];
      }
      putLittle32(p, kChecksumAt, crc);
    }
    put(p.data(), p.size());
  }
}

void OggSerial::Flush() {
  if (!pending.empty()) put(pending.data(), pending.size());
  pending.clear();
}

}  // namespace orvello
