// Which first bytes the program refuses as not being MML text.
#include "orvello2wav/TextCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvello {
namespace {

TEST(TextCheck, SignaturesAndNulBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"#TITLE x\nl8 cdef\n", ""},
      {"t120 \xE3\x81\x82 c\r\n", ""},
      {"RIFF\x24\x80\x08", "a WAV/RIFF file"},
      {std::string("\x7F" "ELF\x02\x01\x01\0", 8), "an ELF program"},
      {"fLaC", "a FLAC file"},
      {"\x89PNG\r\n", "a PNG image"},
      {std::string("c d\0e", 5), "a NUL byte at offset 3"},
      // Only the first 64 KiB are looked at.
      {std::string(65536, 'c') + std::string(1, '\0'), ""},
      {std::string(65535, 'c') + std::string(1, '\0'), "a NUL byte at offset 65535"},
  };
  for (const auto& [head, what] : cases) {
    EXPECT_EQ(TextCheck::NotText(head), what) << head.substr(0, 16);
  }
}

}  // namespace
}  // namespace orvello
