// Ogg pages given one fixed stream serial number, so that a file's bytes are the same every run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvello {

// libsndfile numbers each Ogg stream it writes from the clock: the same
// piece gave other bytes each run. This takes the encoder's bytes as they
// come, and hands on each whole page with the serial number Serial and its
// checksum made again.
class OggSerial {
 public:
  static constexpr std::uint32_t Serial = 0x4f72766c;  // "Orvl"
  using Put = std::function<void(const char* data, std::size_t size)>;

  explicit OggSerial(Put put) : put(std::move(put)) {}

  void Add(const void* data, std::size_t size);
  // Hands on what is left that is not a whole page (nothing, from a sound encoder).
  void Flush();

 private:
  // The length of the whole page that pending starts with, or 0 while it is
  // not all there.
  std::size_t wholePage() const;

  Put put;
  std::string pending;
};

}  // namespace orvello
