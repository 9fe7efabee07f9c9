// --check --json: the same warnings and track lengths as the console's lines, as JSON.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::Put;
using testsupport::Slurp;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

Result Check(const fs::path& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram + "' --check " + args +
                          " >stdout.txt 2>stderr.txt";
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "stdout.txt"),
          Slurp(dir / "stderr.txt")};
}

// The console's lines without the log's date-time prefix and the block's rules.
std::vector<std::string> consoleLines(const std::string& err) {
  static const std::regex prefix("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ");
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    line = std::regex_replace(line, prefix, "");
    if (line.find("----------") == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

// The console's lines as a reader of the JSON would write them again.
std::vector<std::string> linesOf(const json& file, const std::string& lang) {
  const bool en = lang == "en";
  const std::string name = file.at("file");
  std::vector<std::string> lines;
  for (const json& w : file.at("warnings")) {
    const std::string own = w.at("file");
    std::string line = own + ":" + std::to_string(w.at("line").get<int>()) + ":" +
                       std::to_string(w.at("column").get<int>()) + ": " +
                       w.at("message").at(lang).get<std::string>();
    if (!w.at("track").is_null()) {
      const std::string t = std::to_string(w.at("track").get<int>());
      line += en ? " (track " + t + ")" : "（トラック " + t + "）";
    }
    const auto place = [](const json& at) {
      return std::to_string(at.at("line").get<int>()) + ":" + std::to_string(at.at("column").get<int>());
    };
    for (const json& c : w.at("calls")) {
      // A call in the place's own file is named by its line and column.
      const std::string at = (c.at("file") == own ? "" : c.at("file").get<std::string>() + ":") + place(c);
      const std::string macro = c.at("macro");
      line += en ? " (in $" + macro + ", called at " + at + ")"
                 : "（$" + macro + " の中、" + at + " で呼び出し）";
    }
    const json& from = w.at("includedFrom");
    for (std::size_t i = 0; i < from.size(); ++i) {
      const std::string at = from[i].at("file").get<std::string>() + ":" + place(from[i]);
      line += en ? (i == 0 ? " (included from " : ", from ") + at : (i == 0 ? "（" : "、") + at + " で取り込み";
    }
    if (!from.empty()) line += en ? ")" : "）";
    EXPECT_EQ(w.at("severity"), "warning");
    EXPECT_GE(w.at("code").get<int>(), 0);
    lines.push_back(line);
  }
  for (const json& t : file.at("tracks")) {
    lines.push_back(name + ": track " + std::to_string(t.at("track").get<int>()) + ": " +
                    std::to_string(t.at("ticks").get<long long>()) + " ticks = " +
                    t.at("length").get<std::string>() + ", " + t.at("time").get<std::string>());
  }
  return lines;
}

// Every example, and pieces whose warnings come through macros called in
// macros, a tag and a definition: the JSON holds what the lines say, in both
// languages, with the same status.
TEST(CheckJson, MatchesTheTextWarnings) {
  const fs::path dir = fs::temp_directory_path() / ("orvello-checkjson-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(ORVELLO_SOURCE_DIR) / "examples")) {
    if (e.path().extension() != ".orv") continue;
    fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    names.push_back(e.path().filename().string());
  }
  ASSERT_GE(names.size(), 6u);
  Put(dir / "macros.orv",
      "$in = c k ;\n"
      "$out = d $in e ;\n"
      "#TITEL typo\n"
      "#OPM@3{1 2 3}\n"
      "t140 l8 $out j @14-9 c;\n"
      "o5 {cde c; [ce\n");
  Put(dir / "quiet.orv", "l8 cdef gab>c\n");
  Put(dir / "part.orv", "$riff = c w ;\n");
  Put(dir / "includes.orv", "#INCLUDE \"part.orv\"\n#INCLUDE \"gone.orv\"\nl8 $riff q;\n");
  for (const char* n : {"macros.orv", "quiet.orv", "includes.orv"}) names.push_back(n);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const std::string lang : {"en", "ja"}) {
      const Result text = Check(dir, "--lang " + lang + " " + name);
      const Result j = Check(dir, "--json " + name);
      EXPECT_EQ(j.status, text.status);
      EXPECT_EQ(j.err, "");
      const json doc = json::parse(j.out);
      ASSERT_EQ(doc.at("files").size(), 1u);
      EXPECT_EQ(linesOf(doc["files"][0], lang), consoleLines(text.err));
    }
  }
  // The piece with warnings has them all, each with its place, its end
  // and the call it came through.
  const json doc = json::parse(Check(dir, "--json macros.orv").out);
  const json& w = doc["files"][0]["warnings"];
  ASSERT_GE(w.size(), 6u);
  EXPECT_EQ(w[0]["calls"], json::parse(R"([{"macro":"in","file":"macros.orv","line":2,"column":10}])"));
  EXPECT_EQ(w[0]["line"], 1);
  EXPECT_EQ(w[0]["column"], 9);
  EXPECT_EQ(w[0]["endColumn"], 10);
  fs::remove_all(dir);
}

// Several inputs give one document, an unreadable one an entry saying why
// (status 1, as without --json); --json without --check is refused.
TEST(CheckJson, ManyInputsOneDocument) {
  const fs::path dir = fs::temp_directory_path() / ("orvello-checkjson2-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Put(dir / "a.orv", "c k");
  Put(dir / "b.orv", "c");
  const Result r = Check(dir, "--json a.orv missing.orv b.orv");
  EXPECT_EQ(r.status, 1);
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["files"].size(), 3u);
  EXPECT_EQ(doc["files"][0]["file"], "a.orv");
  EXPECT_EQ(doc["files"][0]["warnings"][0]["message"]["en"], "unsupported command 'k'");
  EXPECT_EQ(doc["files"][1]["error"], "open missing.orv: No such file or directory");
  EXPECT_EQ(doc["files"][2]["warnings"], json::array());
  EXPECT_EQ(doc["files"][2]["tracks"][0]["ticks"], 96);
  EXPECT_EQ(doc["files"][2]["tracks"][0]["msec"], 500.0);
  const std::string cmd = "'" + kProgram + "' --json '" + (dir / "b.orv").string() + "' 2>" +
                          (dir / "e.txt").string() + " >/dev/null";
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(Slurp(dir / "e.txt"), "orvello2wav: --json is the form of --check's report; add --check\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvello
