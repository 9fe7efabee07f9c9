// Reading the input text line by line.
#include "orvello2wav/LineReader.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvello {

namespace {
// Collects the input block by block and builds each line byte by byte, so a line may span two
// blocks. finishLine is the one place that adds to the result, which is why text holds whole lines
// even when ReadAll gives up in the middle of one.
constexpr std::size_t kReadBlock = 65536;
}  // namespace

bool LineReader::IsReadError(const std::string& error) {
  return error.rfind(ReadErrorPrefix, 0) == 0;
}

std::string LineReader::ReadAll(std::FILE* in, std::string& error, std::string* head) {
  error.clear();
  std::string text;
  std::string line;
  std::vector<char> block(kReadBlock);
  auto finishLine = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += '\n';
    line.clear();
  };
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), in);
    // Clearing the pointer limits head to the first block; empty input leaves it empty.
    if (head != nullptr) {
      head->assign(block.data(), n);
      head = nullptr;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (block[i] == '\n') {
        finishLine();
        continue;
      }
      line += block[i];
      // A line of MaxLine bytes may still be followed by its "\r".
      if (line.size() > MaxLine + 1 || (line.size() == MaxLine + 1 && line.back() != '\r')) {
        error = "line too long";
        return text;
      }
    }
    // A short count means the end of input or an error, and ferror tells them apart. Input of
    // exactly 65536 bytes takes a second read that returns 0.
    if (n < block.size()) {
      if (std::ferror(in)) {
        error = ReadErrorPrefix + std::string(std::strerror(errno));
        return text;
      }
      break;
    }
  }
  if (!line.empty()) finishLine();
  return text;
}

}  // namespace orvello
