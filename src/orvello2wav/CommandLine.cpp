// Scanning the arguments and naming the output.
#include "orvello2wav/CommandLine.h"

#include <functional>
#include <map>

#include "orvello2wav/TimePosition.h"

namespace orvello {

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string WithoutTail(const std::string& s, const std::string& tail) {
  return EndsWith(s, tail) ? s.substr(0, s.size() - tail.size()) : s;
}

// An option that takes a value: what the value is, for the message when it
// is missing, and what to do with it (false and a text when it is bad).
struct ValueOption {
  const char* wants;
  std::function<bool(CommandLine&, const std::string&, std::string&)> take;
};

const std::map<std::string, ValueOption>& ValueOptions() {
  static const std::map<std::string, ValueOption> options = {
      {"--format",
       {"a format (wav, flac, ogg or mp3)",
        [](CommandLine& c, const std::string& v, std::string& error) {
          c.format = OutputFormat::Named(v);
          if (!c.format) error = "\"" + v + "\" is not a format (" + OutputFormat::NameList() + ")";
          return c.format.has_value();
        }}},
      {"--solo",
       {"a list of tracks such as 1,3-4",
        [](CommandLine& c, const std::string& v, std::string& error) {
          c.solo = TrackList::Parse(v, error);
          return c.solo.has_value();
        }}},
      {"--mute",
       {"a list of tracks such as 1,3-4",
        [](CommandLine& c, const std::string& v, std::string& error) {
          c.mute = TrackList::Parse(v, error);
          return c.mute.has_value();
        }}},
      {"--start",
       {"a time such as 12.5 or 1:02.5",
        [](CommandLine& c, const std::string& v, std::string& error) {
          c.startFrame = TimePosition::ParseFrames(v, error);
          return c.startFrame.has_value();
        }}},
      {"--end",
       {"a time such as 12.5 or 1:02.5",
        [](CommandLine& c, const std::string& v, std::string& error) {
          c.endFrame = TimePosition::ParseFrames(v, error);
          return c.endFrame.has_value();
        }}},
  };
  return options;
}

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
  CommandLine c;
  bool inputFollows = false;
  bool outputFollows = false;
  const ValueOption* valueFollows = nullptr;
  std::string valueName;
  const auto take = [&c](const std::string& name, const ValueOption& option, const std::string& v) {
    std::string why;
    if (!option.take(c, v, why) && c.error.empty()) c.error = name + ": " + why;
  };
  for (const std::string& a : args) {
    if (inputFollows) {
      inputFollows = false;
      c.inName = a;
    } else if (outputFollows) {
      outputFollows = false;
      c.outName = a;
    } else if (valueFollows != nullptr) {
      take(valueName, *valueFollows, a);
      valueFollows = nullptr;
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
    } else if (a == "--stems") {
      c.stems = true;
    } else if (a == "--trim") {
      c.trim = true;
    } else if (a == "-h" || a == "--help") {
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    } else {
      // "--name value" or "--name=value"
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      const auto found = ValueOptions().find(name);
      if (found != ValueOptions().end()) {
        if (eq == std::string::npos) {
          valueFollows = &found->second;
          valueName = name;
        } else {
          take(name, found->second, a.substr(eq + 1));
        }
      }
    }
    // Any other argument beginning with "-", "-" itself included, is ignored.
  }
  if (!c.error.empty()) return c;
  if (valueFollows != nullptr) {
    c.error = valueName + " needs " + valueFollows->wants;
  } else if (c.startFrame && c.endFrame && *c.endFrame <= *c.startFrame) {
    c.error = "--end (" + TimePosition::Format(*c.endFrame) + ") must come after --start (" +
              TimePosition::Format(*c.startFrame) + ")";
  } else if (c.stems && c.toStdout) {
    c.error = "--stems writes one file per track and cannot go to --stdout";
  }
  return c;
}

OutputFormat::Kind CommandLine::Format() const {
  if (format) return *format;
  if (!toStdout && !outName.empty()) {
    if (const auto byName = OutputFormat::OfFileName(outName)) return *byName;
  }
  return OutputFormat::Kind::Wav;
}

std::string CommandLine::OutputFileName() const {
  const std::string ext = OutputFormat::Extension(Format());
  if (!outName.empty()) return WithoutTail(outName, ext) + ext;
  if (inName == "-") return "out" + ext;
  return WithoutTail(inName, ".orv") + ext;
}

std::string CommandLine::StemFileName(int track) const {
  const std::string ext = OutputFormat::Extension(Format());
  return WithoutTail(OutputFileName(), ext) + ".track" + std::to_string(track) + ext;
}

}  // namespace orvello
