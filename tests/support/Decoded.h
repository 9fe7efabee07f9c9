// A sound file decoded by libsndfile, for the tests that read back what was written.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

struct Decoded {
  // Opened, and at 44100 frames per second in two channels.
  bool opened = false;
  // The frames the file declares, and every sample it decodes to.
  std::int64_t declared = -1;
  std::vector<std::int16_t> samples;
  std::int64_t Frames() const { return static_cast<std::int64_t>(samples.size()) / 2; }
};

inline Decoded Decode(const std::filesystem::path& p) {
  Decoded d;
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (f == nullptr) return d;
  d.opened = info.samplerate == 44100 && info.channels == 2;
  d.declared = info.frames;
  std::vector<std::int16_t> block(2 * 4096);
  sf_count_t n = 0;
  while ((n = sf_readf_short(f, block.data(), 4096)) > 0) {
    d.samples.insert(d.samples.end(), block.begin(), block.begin() + 2 * n);
  }
  sf_close(f);
  return d;
}

}  // namespace testsupport
