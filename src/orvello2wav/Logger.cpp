// Console messages with the local date and time.
#include "orvello2wav/Logger.h"

#include <array>

namespace orvello {

// Stamps each entry and hands it to the sink in a single call. Both Println forms add the line end
// and go through Print, so the stamp is made in one place.
Logger::Logger(Sink s, Clock c) : sink(std::move(s)), clock(std::move(c)) {}

std::string Logger::Prefix(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  std::array<char, 32> text{};
  const std::size_t n = std::strftime(text.data(), text.size(), "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(text.data(), n);
}

void Logger::Println(const std::string& label, const std::string& value) {
  Print(label + " " + value + "\n");
}

void Logger::Println(const std::string& text) { Print(text + "\n"); }

void Logger::Print(const std::string& text) {
  // The stamp keeps line non-empty for back() even when text is empty. Text of several lines gets
  // one stamp, at its start.
  std::string line = Prefix(clock()) + text;
  if (line.back() != '\n') line += '\n';
  sink(line);
}

}  // namespace orvello
