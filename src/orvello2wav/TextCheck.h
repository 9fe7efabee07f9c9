// Telling MML text from binary files by their first bytes.
#pragma once

#include <cstddef>
#include <string>

namespace orvello {

class TextCheck {
 public:
  // How much of the input the check looks at.
  static constexpr std::size_t HeadBytes = 65536;

  // Empty when head (the input's first bytes) may be text; else what it is
  // instead: "a WAV/RIFF file", "an ELF program", ..., or "a NUL byte at
  // offset N" for other binary data.
  static std::string NotText(const std::string& head);
};

}  // namespace orvello
