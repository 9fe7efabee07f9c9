// orvello_lsp_bench: the language server's diagnostics after a one-character edit of a 100 KiB piece, and its memory over a long session.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "orvello/lsp/LanguageServer.h"

namespace {

using nlohmann::json;
using Clock = orvello::LanguageServer::Clock;

// A piece of about 100 KiB: tracks of notes, a macro called often, a timbre.
std::string piece() {
  std::string text = "#TITLE bench\n$riff = l16 cdeg >c<gec ;\n";
  const char* notes[] = {"c8", "d", "e4", "f16", "g", "a8", "b", "c4"};
  for (std::size_t i = 0; text.size() < 100 * 1024; ++i) {
    text += notes[i % 8];
    // A line holds twenty notes and every third one ends with a call of $riff: i = 19 and 39 add
    // only a line break, i = 59 the call as well.
    text += (i % 20 == 19) ? (i % 60 == 59 ? " $riff\n" : "\n") : " ";
    // The ";" that ends a track follows 800 notes, 40 lines, and takes a line of its own.
    if (i % 800 == 799) text += ";\n";
  }
  return text;
}

// The number after "VmRSS:" is preceded by blanks, which stol skips, and stol stops at the unit.
// Gives -1 when no such line can be read.
long rssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main() {
  std::size_t published = 0;
  // A message without a method compares as "" and adds nothing.
  orvello::LanguageServer server([&](const json& m) { published += m.value("method", "") == "textDocument/publishDiagnostics"; },
                                 orvello::MWarning::Lang::English);
  // The server takes its time from this variable, so moving it forward replaces sleeping through
  // the debounce.
  auto now = Clock::now();
  const auto message = [](const std::string& method, const json& params, int id = 0) {
    json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    if (id > 0) m["id"] = id;
    return m.dump();
  };
  server.Receive(message("initialize", {{"capabilities", json::object()}}, 1), now);
  const std::string uri = "file:///bench.orv";
  server.Receive(message("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", piece()}}}}), now);
  // One character typed and deleted in turn in the middle of the piece; the
  // edit's message, the compile and the diagnostics once it has rested.
  std::vector<double> ms;
  long rssAt100 = 0;
  const int edits = 10000;
  for (int i = 0; i < edits; ++i) {
    // Positions count from 0. An even i inserts at the empty range 2 to 2, so "c8 d" becomes "c8k
    // d"; an odd i removes 2 to 3, which restores the text after each pair.
    const json range = {{"start", {{"line", 500}, {"character", 2}}}, {"end", {{"line", 500}, {"character", i % 2 ? 3 : 2}}}};
    const std::string change = message("textDocument/didChange",
        {{"textDocument", {{"uri", uri}, {"version", i + 2}}}, {"contentChanges", {{{"range", range}, {"text", i % 2 ? "" : "k"}}}}});
    const auto start = std::chrono::steady_clock::now();
    server.Receive(change, now);
    now += orvello::LanguageServer::Debounce;
    server.Settle(now);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // Taking the baseline after 100 edits keeps start-up allocations out of the growth.
    if (i + 1 == 100) rssAt100 = rssKiB();
  }
  const long rssAtEnd = rssKiB();
  // The percentiles are read by index, ms[5000] and ms[9000], so the times must be in order.
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double growth = 100.0 * static_cast<double>(rssAtEnd - rssAt100) / static_cast<double>(rssAt100);
  std::printf("diagnostics after a one-character change of a %zu KiB piece: median %.2f ms, 90th percentile %.2f ms "
              "(bound 50 ms)\n", piece().size() / 1024, median, ms[ms.size() * 9 / 10]);
  std::printf("RSS after 100 changes %ld KiB, after %d changes %ld KiB: %+.1f %% (bound 10 %%)\n", rssAt100, edits,
              rssAtEnd, growth);
  std::printf("%zu diagnostics published\n", published);
  // Exit status 0 needs both bounds kept and exactly 10001 publications, one more than the edits.
  return median <= 50.0 && growth <= 10.0 && published == static_cast<std::size_t>(edits) + 1 ? 0 : 1;
}
