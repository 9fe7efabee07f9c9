// Console messages with the local date and time.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace orvello {

// Console messages, each line prefixed with the local date and time
// ("2024/05/01 12:34:56 ").
class Logger {
 public:
  using Sink = std::function<void(const std::string&)>;
  using Clock = std::function<std::time_t()>;

  explicit Logger(Sink sink, Clock clock = [] { return std::time(nullptr); });

  // Label and value separated by one blank, then a line end.
  void Println(const std::string& label, const std::string& value);
  void Println(const std::string& text);
  // One entry; a line end is added only when text lacks one.
  void Print(const std::string& text);

  static std::string Prefix(std::time_t t);

 private:
  Sink sink;
  Clock clock;
};

}  // namespace orvello
