// Conversion of warnings to EUC-JP.
#include "orvello2wav/EucJp.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvello {

bool EucJp::Wanted(const char* lang) {
  if (lang == nullptr) return false;
  const std::string value(lang);
  return value.find("eucJP") != std::string::npos || value.find("EUC-JP") != std::string::npos;
}

bool EucJp::Convert(const std::string& utf8, std::string& out, std::string& error) {
  iconv_t cd = iconv_open("EUC-JP", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = std::string("iconv: ") + std::strerror(errno);
    return false;
  }
  // EUC-JP needs at most 3 bytes where UTF-8 has at least 1.
  std::vector<char> buffer(utf8.size() * 3 + 16);
  // iconv takes a pointer to non-const input and moves it forward, so it works on a copy of the
  // text.
  std::vector<char> input(utf8.begin(), utf8.end());
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* dst = buffer.data();
  std::size_t outLeft = buffer.size();
  const std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  // Saved at once, since iconv_close may change errno before the message is built.
  const int saved = errno;
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) {
    error = std::string("iconv: ") + std::strerror(saved);
    return false;
  }
  // What was written is the buffer size less the space left: one kana of 3 UTF-8 bytes gets a
  // 25-byte buffer, leaves 23 and yields 2 bytes.
  out.assign(buffer.data(), buffer.size() - outLeft);
  return true;
}

}  // namespace orvello
