// File and WAV-field helpers for the tests that run the built program and
// read back what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// The whole file as bytes; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Put(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Little-endian fields of a byte string.
inline std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

inline std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

// Whether an example is a library that another example includes (one that
// plays nothing itself).
inline bool IncludedByAnExample(const std::filesystem::path& piece) {
  for (const auto& entry : std::filesystem::directory_iterator(piece.parent_path())) {
    if (entry.path().extension() == ".orv" &&
        Slurp(entry.path()).find("#INCLUDE \"" + piece.filename().string() + "\"") !=
            std::string::npos) {
      return true;
    }
  }
  return false;
}

// The exit status of a std::system command, or -1 when it did not exit.
inline int ExitStatus(int systemStatus) {
  return WIFEXITED(systemStatus) ? WEXITSTATUS(systemStatus) : -1;
}

}  // namespace testsupport
