#include "orvello2wav/CommandLine.h"

namespace orvello {

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string WithoutTail(const std::string& s, const std::string& tail) {
  return EndsWith(s, tail) ? s.substr(0, s.size() - tail.size()) : s;
}

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
  CommandLine c;
  bool inputFollows = false;
  bool outputFollows = false;
  for (const std::string& a : args) {
    if (inputFollows) {
      inputFollows = false;
      c.inName = a;
    } else if (outputFollows) {
      outputFollows = false;
      c.outName = a;
    } else if (a == "-o" || a == "--out") {
      outputFollows = true;
    } else if (a == "--") {
      inputFollows = true;
    } else if (a.empty() || a[0] != '-') {
      c.inName = a;
    } else if (a == "--fast") {
      c.fast = true;
    } else if (a == "--stdout") {
      c.toStdout = true;
    } else if (a == "-h" || a == "--help") {
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    }
    // Any other argument beginning with "-", "-" itself included, is ignored.
  }
  return c;
}

std::string CommandLine::OutputFileName() const {
  if (!outName.empty()) return WithoutTail(outName, ".wav") + ".wav";
  if (inName == "-") return "out.wav";
  return WithoutTail(inName, ".orv") + ".wav";
}

}  // namespace orvello
