// The 44 bytes that open the program's WAV files (16-bit stereo PCM at 44100 frames a second), and the chunk that marks a loop.
#pragma once

#include <array>
#include <cstdint>

namespace orvello {

class WavHeader {
 public:
  static constexpr std::int64_t Bytes = 44;
  // The RIFF size is the data bytes and this.
  static constexpr std::int64_t RiffHeaderBytes = 36;

  // A field of the header: where it is, its length, and its name in a
  // message about writing it.
  struct Field {
    std::int64_t offset;
    std::int64_t size;
    const char* what;
  };
  // The twelve fields in the order of the file, 44 bytes in all.
  static const std::array<Field, 12> Layout;
  static constexpr Field RiffSize{4, 4, "RIFF size"};
  static constexpr Field DataSize{40, 4, "data size"};

  // The header with these sizes (each held to its low 32 bits, as the
  // signed 32-bit fields hold a count).
  static std::array<std::uint8_t, Bytes> Of(std::int64_t riffBytes, std::int64_t dataBytes);
  // The RIFF size of a file that holds dataBytes of samples and, with
  // loopChunk, the loop's chunk after them; and that file's header.
  static constexpr std::int64_t RiffBytes(std::int64_t dataBytes, bool loopChunk) {
    return dataBytes + RiffHeaderBytes + (loopChunk ? LoopChunkBytes : 0);
  }
  static std::array<std::uint8_t, Bytes> ForData(std::int64_t dataBytes, bool loopChunk) {
    return Of(RiffBytes(dataBytes, loopChunk), dataBytes);
  }
  // A size field's four bytes.
  static std::array<std::uint8_t, 4> SizeBytes(std::int64_t n);

  // The sampler chunk ("smpl") after the samples that marks one loop, as
  // game engines and samplers read it: its id and size, 36 bytes of
  // sampler fields and 24 of the loop, which repeats for ever the frames
  // from start up to start + frames (its last frame is the one it names).
  static constexpr std::int64_t LoopChunkBytes = 68;
  static std::array<std::uint8_t, LoopChunkBytes> LoopChunk(std::int64_t start,
                                                            std::int64_t frames);

  // v as little-endian bytes.
  template <typename T>
  static std::array<std::uint8_t, sizeof(T)> LittleEndian(T v) {
    std::array<std::uint8_t, sizeof(T)> out{};
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
    }
    return out;
  }
};

}  // namespace orvello
