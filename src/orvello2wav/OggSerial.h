// Ogg pages given one fixed stream serial number, so that a file's bytes are the same every run, and comments added to a Vorbis stream's header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvello {

// libsndfile numbers each Ogg stream it writes from the clock: the same
// piece gave other bytes each run. This takes the encoder's bytes as they
// come, and hands on each whole page with the serial number Serial and its
// checksum made again. Given comments (a loop's LOOPSTART and LOOPLENGTH),
// it adds them to the Vorbis comment header: the pages of the comment and
// setup headers are held until both are whole, then made again around the
// longer comment header, and the pages after them numbered on from there.
class OggSerial {
 public:
  static constexpr std::uint32_t Serial = 0x4f72766c;  // "Orvl"
  using Put = std::function<void(const char* data, std::size_t size)>;

  explicit OggSerial(Put put, std::vector<std::string> comments = {})
      : put(std::move(put)), comments(std::move(comments)) {}

  void Add(const void* data, std::size_t size);
  // Hands on what is left that is not a whole page (nothing, from a sound encoder).
  void Flush();

 private:
  // The length of the whole page that pending starts with, or 0 while it is
  // not all there.
  std::size_t wholePage() const;
  // Hands on a page with the serial number, its sequence number moved by
  // the pages the header gained, and its checksum.
  void send(std::string page);
  // A page after the first while the header is held: once the comment and
  // setup headers are whole, they go on with the comments in.
  void holdHeader(std::string page);

  Put put;
  std::string pending;
  std::vector<std::string> comments;
  // The header pages after the first, held; then how many pages the header
  // gained.
  std::vector<std::string> header;
  bool headerDone = false;
  std::int64_t gained = 0;
};

}  // namespace orvello
