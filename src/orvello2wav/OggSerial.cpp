// Rewriting the serial number and checksum of each Ogg page.
#include "orvello2wav/OggSerial.h"

#include <array>
#include <optional>

#include "orvello2wav/VorbisComments.h"

namespace orvello {

namespace {

// A page: "OggS", version, flags, granule (8), serial (4), sequence (4),
// checksum (4), segment count, then that many lacing values, then the body.
constexpr std::size_t kFlagsAt = 5;
constexpr std::size_t kGranuleAt = 6;
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kSequenceAt = 18;
constexpr std::size_t kChecksumAt = 22;
constexpr std::size_t kSegmentsAt = 26;
constexpr std::size_t kHeaderSize = 27;
constexpr unsigned kContinued = 0x01;
constexpr unsigned kFirst = 0x02;
constexpr std::size_t kMaxSegments = 255;
constexpr unsigned kFullSegment = 255;
// A Vorbis comment header: "\x03vorbis", the list, a framing bit.
constexpr std::size_t kCommentPrefix = 7;
constexpr std::size_t kFraming = 1;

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

std::size_t segmentsOf(const std::string& page) {
  return static_cast<unsigned char>(page[kSegmentsAt]);
}

unsigned lacing(const std::string& page, std::size_t i) {
  return static_cast<unsigned char>(page[kHeaderSize + i]);
}

// The packets that pages hold, as many as end on them, and whether anything
// follows the last one that ends.
struct Packets {
  std::vector<std::string> whole;
  bool more = false;
};

Packets packetsOf(const std::vector<std::string>& pages) {
  Packets out;
  std::string current;
  for (const std::string& page : pages) {
    std::size_t at = kHeaderSize + segmentsOf(page);
    for (std::size_t i = 0; i < segmentsOf(page); ++i) {
      current.append(page, at, lacing(page, i));
      at += lacing(page, i);
      if (lacing(page, i) < kFullSegment) {
        out.whole.push_back(current);
        current.clear();
      }
    }
  }
  out.more = !current.empty();
  return out;
}

// Pages that hold packets, each packet's segments in order, the first page
// numbered sequence: a packet ending on a page gives it granule position 0
// (the headers'), a page on which none ends the position -1.
std::vector<std::string> pagesOf(const std::vector<std::string>& packets, std::uint32_t sequence) {
  std::vector<std::pair<std::string, bool>> segments;  // the bytes, and whether a packet ends
  for (const std::string& packet : packets) {
    for (std::size_t at = 0;; at += kFullSegment) {
      const std::size_t n = std::min<std::size_t>(kFullSegment, packet.size() - at);
      segments.emplace_back(packet.substr(at, n), n < kFullSegment);
      if (n < kFullSegment) break;
    }
  }
  std::vector<std::string> pages;
  bool continued = false;
  for (std::size_t first = 0; first < segments.size(); first += kMaxSegments) {
    const std::size_t count = std::min(kMaxSegments, segments.size() - first);
    std::string page = "OggS" + std::string(kHeaderSize - 4, '\0');
    page[kFlagsAt] = static_cast<char>(continued ? kContinued : 0);
    std::string body;
    bool ends = false;
    for (std::size_t i = first; i < first + count; ++i) {
      page += static_cast<char>(segments[i].first.size());
      body += segments[i].first;
      ends = ends || segments[i].second;
    }
    for (std::size_t i = 0; i < 8; ++i) page[kGranuleAt + i] = static_cast<char>(ends ? 0 : 0xFF);
    PutLittle32(page, kSequenceAt, sequence++);
    page[kSegmentsAt] = static_cast<char>(count);
    pages.push_back(page + body);
    continued = !segments[first + count - 1].second;
  }
  return pages;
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

void OggSerial::send(std::string p) {
  if (p.compare(0, 4, "OggS") == 0) {
    PutLittle32(p, kSerialAt, Serial);
    if (gained != 0) {
      PutLittle32(p, kSequenceAt, Little32(p, kSequenceAt) + static_cast<std::uint32_t>(gained));
    }
    PutLittle32(p, kChecksumAt, 0);
    std::uint32_t crc = 0;
    for (const char c : p) {
      crc = (crc << 8) ^ crcTable()[((crc >> 24) ^ static_cast<unsigned char>(c)) & 0xFF];
    }
    PutLittle32(p, kChecksumAt, crc);
  }
  put(p.data(), p.size());
}

void OggSerial::holdHeader(std::string page) {
  header.push_back(std::move(page));
  const Packets packets = packetsOf(header);
  if (packets.whole.size() < 2) return;
  headerDone = true;
  std::optional<std::string> comment;
  if (!packets.more && packets.whole.size() == 2 &&
      packets.whole[0].compare(0, kCommentPrefix, "\x03vorbis") == 0) {
    comment = VorbisComments::Appended(packets.whole[0], kCommentPrefix, kFraming, comments);
  }
  if (!comment) {
    // Not the Vorbis header this knows: it goes on as it is.
    for (std::string& p : header) send(std::move(p));
    header.clear();
    return;
  }
  const std::vector<std::string> pages =
      pagesOf({*comment, packets.whole[1]}, Little32(header.front(), kSequenceAt));
  for (const std::string& p : pages) send(p);
  gained = static_cast<std::int64_t>(pages.size()) - static_cast<std::int64_t>(header.size());
  header.clear();
}

void OggSerial::Add(const void* data, std::size_t size) {
  pending.append(static_cast<const char*>(data), size);
  for (std::size_t page = wholePage(); page > 0; page = wholePage()) {
    std::string p = pending.substr(0, page);
    pending.erase(0, page);
    const bool first = p.compare(0, 4, "OggS") == 0 &&
                       (static_cast<unsigned char>(p[kFlagsAt]) & kFirst) != 0;
    if (!comments.empty() && !headerDone && !first && p.compare(0, 4, "OggS") == 0) {
      holdHeader(std::move(p));
    } else {
      send(std::move(p));
    }
  }
}

void OggSerial::Flush() {
  // A header never finished goes on as it is.
  for (std::string& p : header) send(std::move(p));
  header.clear();
  if (!pending.empty()) put(pending.data(), pending.size());
  pending.clear();
}

}  // namespace orvello
