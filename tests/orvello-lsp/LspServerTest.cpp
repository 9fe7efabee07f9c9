// The language server as an editor meets it: the program over its standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvello/mmlsyntax/MMLSyntax.h"

namespace orvello {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kServer = std::string(ORVELLO_BINARY_DIR) + "/orvello-lsp";

// The server as a child, spoken to through two pipes.
class Server {
 public:
  Server() {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(kServer.c_str(), kServer.c_str(), "--stdio", nullptr);
      ::_exit(97);
    }
    ::close(in[0]);
    ::close(out[1]);
    to = in[1];
    from = out[0];
  }
  ~Server() {
    CloseInput();
    if (pid > 0 && !status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(from);
  }

  void Raw(const std::string& bytes) {
    ASSERT_EQ(::write(to, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Send(const json& m) {
    const std::string body = m.dump();
    Raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void Request(int id, const std::string& method, const json& params = json::object()) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void Notify(const std::string& method, const json& params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // The next message, or nothing within the time.
  std::optional<json> Next(int ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const std::size_t end = buffered.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t length = std::stoul(buffered.substr(buffered.find(':') + 1, end));
        if (buffered.size() >= end + 4 + length) {
          json m = json::parse(buffered.substr(end + 4, length));
          buffered.erase(0, end + 4 + length);
          return m;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{from, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(from, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffered.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The response to request id (notifications before it are kept aside).
  json Response(int id) {
    for (;;) {
      std::optional<json> m = Next();
      if (!m) return json();
      if (m->contains("id") && (*m)["id"] == id) return *m;
      notes.push_back(*m);
    }
  }
  // The next diagnostics published for uri.
  json Diagnostics(const std::string& uri) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
      if (notes[i].value("method", "") == "textDocument/publishDiagnostics" && notes[i]["params"]["uri"] == uri) {
        json d = notes[i]["params"];
        notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
        return d;
      }
    }
    for (;;) {
      std::optional<json> m = Next();
      if (!m) return json();
      if (m->value("method", "") == "textDocument/publishDiagnostics" && (*m)["params"]["uri"] == uri) return (*m)["params"];
      notes.push_back(*m);
    }
  }
  void CloseInput() {
    if (to >= 0) ::close(to);
    to = -1;
  }
  // The exit status, waiting at most ms; nothing if it still runs.
  std::optional<int> Exit(int ms = 5000) {
    for (int waited = 0; waited <= ms; waited += 10) {
      int s = 0;
      if (::waitpid(pid, &s, WNOHANG) == pid) {
        status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  void Initialize(const std::string& locale = "en") {
    Request(1, "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}, {"locale", locale}});
    const json r = Response(1);
    ASSERT_TRUE(r.contains("result")) << r;
    Notify("initialized", json::object());
  }

  std::vector<json> notes;

 private:
  pid_t pid = -1;
  int to = -1;
  int from = -1;
  std::string buffered;
  std::optional<int> status;
};

json at(int line, int character) { return {{"line", line}, {"character", character}}; }
json rangeOf(int l0, int c0, int l1, int c1) { return {{"start", at(l0, c0)}, {"end", at(l1, c1)}}; }
json doc(const std::string& uri) { return {{"uri", uri}}; }

const std::string kUri = "file:///tmp/orvello-lsp-test/song.orv";

// A whole session as an editor has it: the warnings of the text at their
// places (one inside a macro, with its call site), hover, completion,
// definition and rename of a macro, an edit and the warnings after it, the
// end.
TEST(LspServer, ASessionOverStandardInputAndOutput) {
  Server s;
  s.Initialize();
  const std::string text =
      "$riff = l8 c k e ;\n"
      "#OPM@2{4 5 31 5 0 0 0 23 1 1 3 0 0 20 10 3 7 8 0 1 1 3 0 0 31 3 0 0 0 25 1 1 7 0 0 31 12 3 7 10 2 1 1 7 0 0}\n"
      "t120 $riff g4 @14-2 a j\n";
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"languageId", "orvello"}, {"version", 1}, {"text", text}}}});
  json d = s.Diagnostics(kUri);
  ASSERT_EQ(d["diagnostics"].size(), 2u) << d;
  EXPECT_EQ(d["diagnostics"][0]["range"], rangeOf(0, 13, 0, 14));  // the k, in the macro
  EXPECT_EQ(d["diagnostics"][0]["message"], "unsupported command 'k' (track 1)");
  EXPECT_EQ(d["diagnostics"][0]["code"], 0);
  EXPECT_EQ(d["diagnostics"][0]["relatedInformation"][0]["location"]["range"], rangeOf(2, 5, 2, 10));
  EXPECT_EQ(d["diagnostics"][1]["range"], rangeOf(2, 22, 2, 23));  // the j

  s.Request(2, "textDocument/hover", {{"textDocument", doc(kUri)}, {"position", at(2, 11)}});
  const std::string note = s.Response(2)["result"]["contents"]["value"];
  EXPECT_NE(note.find("g, octave 4 (note 55"), std::string::npos) << note;
  EXPECT_NE(note.find("length 96 ticks, 0:00.500"), std::string::npos) << note;
  EXPECT_NE(note.find("starts at 0:00.500 (tick 96, bar 1 beat 2)"), std::string::npos) << note;
  s.Request(3, "textDocument/hover", {{"textDocument", doc(kUri)}, {"position", at(2, 17)}});
  const std::string timbre = s.Response(3)["result"]["contents"]["value"];
  EXPECT_NE(timbre.find("timbre 2"), std::string::npos) << timbre;
  EXPECT_NE(timbre.find("op 4: 31 12 3 7 10 2 1 1 7 0 0\n"), std::string::npos) << timbre;

  s.Request(4, "textDocument/completion", {{"textDocument", doc(kUri)}, {"position", at(2, 6)}});
  const json items = s.Response(4)["result"]["items"];
  ASSERT_EQ(items.size(), 1u) << items;
  EXPECT_EQ(items[0]["label"], "riff");

  s.Request(5, "textDocument/definition", {{"textDocument", doc(kUri)}, {"position", at(2, 7)}});
  EXPECT_EQ(s.Response(5)["result"], json::array({{{"uri", kUri}, {"range", rangeOf(0, 1, 0, 5)}}}));
  s.Request(6, "textDocument/definition", {{"textDocument", doc(kUri)}, {"position", at(2, 15)}});
  EXPECT_EQ(s.Response(6)["result"][0]["range"]["start"], at(1, 0));

  s.Request(7, "textDocument/rename", {{"textDocument", doc(kUri)}, {"position", at(2, 6)}, {"newName", "lick"}});
  const json edits = s.Response(7)["result"]["changes"][kUri];
  EXPECT_EQ(edits, json::parse(R"([{"range":{"start":{"line":0,"character":1},"end":{"line":0,"character":5}},"newText":"lick"},
                                   {"range":{"start":{"line":2,"character":6},"end":{"line":2,"character":10}},"newText":"lick"}])"));

  // The k goes, a w comes on the last line: the warnings follow the edit.
  s.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                      {"contentChanges", {{{"range", rangeOf(0, 13, 0, 14)}, {"text", "d"}},
                                                          {{"range", rangeOf(2, 23, 2, 23)}, {"text", " w"}}}}});
  d = s.Diagnostics(kUri);
  EXPECT_EQ(d["version"], 2);
  ASSERT_EQ(d["diagnostics"].size(), 2u) << d;
  EXPECT_EQ(d["diagnostics"][0]["range"], rangeOf(2, 22, 2, 23));
  EXPECT_EQ(d["diagnostics"][1]["range"], rangeOf(2, 24, 2, 25));
  EXPECT_EQ(d["diagnostics"][1]["message"], "unsupported command 'w' (track 1)");

  s.Request(8, "shutdown");
  EXPECT_EQ(s.Response(8)["result"], nullptr);
  s.Notify("exit", json::object());
  EXPECT_EQ(s.Exit(), 0);
}

// The outline's tracks are the compiler's: no track starts at a ";" in a
// comment, a tag or a macro definition, nor after a track of settings only.
TEST(LspServer, TracksInTheOutlineAsTheCompilerReadsThem) {
  Server s;
  s.Initialize();
  const std::string text =
      "/* intro; verse */\n"
      "#TITLE A;B\n"
      "$m = c d ;\n"
      "t120 ;\n"
      "$m e ;\n"
      "f g\n";
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"version", 1}, {"text", text}}}});
  s.Request(2, "textDocument/documentSymbol", {{"textDocument", doc(kUri)}});
  const json outline = s.Response(2)["result"];
  std::vector<std::pair<std::string, json>> symbols;
  for (const json& sym : outline) symbols.emplace_back(sym["name"], sym["range"]);
  EXPECT_EQ(symbols, (std::vector<std::pair<std::string, json>>{
                         {"track 1", rangeOf(3, 0, 4, 6)},
                         {"track 2", rangeOf(5, 0, 5, 3)},
                         {"$m", rangeOf(2, 0, 2, 10)},
                     }));
  s.Request(3, "textDocument/foldingRange", {{"textDocument", doc(kUri)}});
  EXPECT_EQ(s.Response(3)["result"], json::parse(R"([{"startLine":3,"endLine":4,"kind":"region"}])"));
}

// A mistake in an included file: at the include line, and at its own place
// on the included file's URI (the call and the include line related),
// without a version while the file is not open. It goes from both when it
// goes: the call removed, or the file mended in the editor; closed there,
// the file on disk counts again.
TEST(LspServer, WarningsOfAnIncludedFileOnItsOwnUri) {
  const fs::path dir = fs::temp_directory_path() / ("orvello-lsp-include-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string libText = "/* sounds */\n$lib = c k ;\n";
  std::ofstream(dir / "lib.orv") << libText;
  const std::string song = "file://" + (dir / "song.orv").string();
  const std::string lib = "file://" + (dir / "lib.orv").string();
  const std::string calling = "#INCLUDE \"lib.orv\"\nt120 $lib d\n";
  // The next diagnostics of uri that say what the last change made (a
  // compile that an earlier change started may publish first).
  const auto settled = [](Server& s, const std::string& uri, std::size_t count) {
    for (int i = 0; i < 5; ++i) {
      const json d = s.Diagnostics(uri);
      if (d.is_null() || d["diagnostics"].size() == count) return d;
    }
    return json();
  };
  Server s;
  s.Initialize();
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", song}, {"version", 1}, {"text", calling}}}});
  const json here = s.Diagnostics(song);
  ASSERT_EQ(here["diagnostics"].size(), 1u) << here;
  EXPECT_EQ(here["diagnostics"][0]["range"], rangeOf(0, 0, 1, 0));
  EXPECT_EQ(here["diagnostics"][0]["relatedInformation"].back()["location"],
            json({{"uri", lib}, {"range", rangeOf(1, 9, 1, 10)}}));
  const json there = s.Diagnostics(lib);
  EXPECT_FALSE(there.contains("version"));
  ASSERT_EQ(there["diagnostics"].size(), 1u) << there;
  const json mistake = there["diagnostics"][0];
  EXPECT_EQ(mistake["range"], rangeOf(1, 9, 1, 10));
  EXPECT_EQ(mistake["message"], "unsupported command 'k' (track 1)");
  EXPECT_EQ(mistake["relatedInformation"],
            json::parse(R"([{"location":{"uri":")" + song + R"(","range":{"start":{"line":1,"character":5},"end":{"line":1,"character":9}}},"message":"in $lib, called here"},
                            {"location":{"uri":")" + song + R"(","range":{"start":{"line":0,"character":0},"end":{"line":1,"character":0}}},"message":"included here"}])"));

  // The call goes: cleared on both. A request while the edit rests does
  // not keep its diagnostics back.
  s.Notify("textDocument/didChange", {{"textDocument", {{"uri", song}, {"version", 2}}}, {"contentChanges", {{{"text", "#INCLUDE \"lib.orv\"\nt120 d\n"}}}}});
  s.Request(2, "textDocument/hover", {{"textDocument", doc(song)}, {"position", at(1, 5)}});
  EXPECT_TRUE(s.Response(2).contains("result"));
  const json cleared = s.Diagnostics(song);
  EXPECT_EQ(cleared["version"], 2);
  EXPECT_EQ(cleared["diagnostics"], json::array());
  EXPECT_EQ(s.Diagnostics(lib)["diagnostics"], json::array());

  // Called again, then the file opened in the editor: the mistake is there
  // as the including document found it, under the file's version.
  s.Notify("textDocument/didChange", {{"textDocument", {{"uri", song}, {"version", 3}}}, {"contentChanges", {{{"text", calling}}}}});
  EXPECT_EQ(s.Diagnostics(lib)["diagnostics"], json::array({mistake}));
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", lib}, {"version", 7}, {"text", libText}}}});
  const json opened = s.Diagnostics(lib);
  EXPECT_EQ(opened["version"], 7);
  EXPECT_EQ(opened["diagnostics"], json::array({mistake}));

  // Mended in the editor (not on disk): gone from both once it rests.
  s.Notify("textDocument/didChange", {{"textDocument", {{"uri", lib}, {"version", 8}}}, {"contentChanges", {{{"range", rangeOf(1, 9, 1, 10)}, {"text", "e"}}}}});
  EXPECT_EQ(settled(s, lib, 0)["version"], 8);
  EXPECT_EQ(settled(s, song, 0)["diagnostics"], json::array());

  // Closed in the editor: the file on disk, with its k, is read again.
  s.Notify("textDocument/didClose", {{"textDocument", doc(lib)}});
  EXPECT_EQ(settled(s, lib, 1)["diagnostics"], json::array({mistake}));
  EXPECT_EQ(settled(s, song, 1)["diagnostics"], here["diagnostics"]);
  fs::remove_all(dir);
}

// Definitions in an included file: a macro and a timbre of the library the
// piece includes are found there, on disk, at their places in that file.
TEST(LspServer, DefinitionsFollowIncludes) {
  const fs::path dir = fs::temp_directory_path() / ("orvello-lsp-definitions-" + std::to_string(::getpid()));
  fs::create_directories(dir / "lib");
  {
    std::ofstream lib(dir / "lib" / "sounds.orv");
    lib << "/* sounds */\n"
           "#OPM@7{4 5 31 5 0 0 0 23 1 1 3 0 0 20 10 3 7 8 0 1 1 3 0 0 31 3 0 0 0 25 1 1 7 0 0 31 12 3 7 10 2 1 1 7 0 0}\n"
           "$bell = @14-7 o5 ;\n";
  }
  const std::string uri = "file://" + (dir / "song.orv").string();
  const std::string libUri = "file://" + (dir / "lib" / "sounds.orv").string();
  Server s;
  s.Initialize();
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "orvello"}, {"version", 1},
                                                      {"text", "#INCLUDE \"lib/sounds.orv\"\n$bell c @14-7 d\n"}}}});
  EXPECT_EQ(s.Diagnostics(uri)["diagnostics"], json::array());
  s.Request(2, "textDocument/definition", {{"textDocument", doc(uri)}, {"position", at(1, 2)}});
  EXPECT_EQ(s.Response(2)["result"], json::array({{{"uri", libUri}, {"range", rangeOf(2, 1, 2, 5)}}}));
  s.Request(3, "textDocument/definition", {{"textDocument", doc(uri)}, {"position", at(1, 9)}});
  const json timbre = s.Response(3)["result"];
  ASSERT_EQ(timbre.size(), 1u) << timbre;
  EXPECT_EQ(timbre[0]["uri"], libUri);
  EXPECT_EQ(timbre[0]["range"]["start"], at(1, 0));
  s.Request(4, "shutdown");
  s.Notify("exit", json::object());
  EXPECT_EQ(s.Exit(), 0);
  fs::remove_all(dir);
}

// An included file the server does not read says why, at its include line:
// a directory, and a file past the bound (sparse, so nothing is written).
TEST(LspServer, IncludedFilesNotReadSayWhy) {
  const fs::path dir = fs::temp_directory_path() / ("orvello-lsp-unread-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder.orv");
  std::ofstream(dir / "huge.orv").close();
  fs::resize_file(dir / "huge.orv", (std::uintmax_t{16} << 20) + 1);
  const std::string uri = "file://" + (dir / "song.orv").string();
  Server s;
  s.Initialize();
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "orvello"}, {"version", 1},
                                                      {"text", "#INCLUDE \"folder.orv\"\n#INCLUDE \"huge.orv\"\nc\n"}}}});
  const json d = s.Diagnostics(uri)["diagnostics"];
  ASSERT_EQ(d.size(), 2u) << d;
  EXPECT_EQ(d[0]["range"]["start"], at(0, 0));
  EXPECT_NE(d[0]["message"].get<std::string>().find("'folder.orv'"), std::string::npos) << d[0];
  EXPECT_NE(d[0]["message"].get<std::string>().find("it is a directory"), std::string::npos) << d[0];
  EXPECT_EQ(d[1]["range"]["start"], at(1, 0));
  EXPECT_NE(d[1]["message"].get<std::string>().find("it is larger than 16 MiB"), std::string::npos) << d[1];
  s.Request(2, "shutdown");
  s.Notify("exit", json::object());
  EXPECT_EQ(s.Exit(), 0);
  fs::remove_all(dir);
}

// Every row of the command table reaches hover: its name, somewhere in its
// own example, shows its meaning (a new command, as the loop marker, needs
// nothing more). Notes have hovers of their own (the session above), and
// the letter "@" is hovered as the at-command it starts.
TEST(LspServer, HoverShowsEveryCommandOfTheTable) {
  Server s;
  s.Initialize();
  int id = 10;
  for (const MMLSyntax::Command& c : MMLSyntax::Commands()) {
    if (c.name == "c" || (c.section == MMLSyntax::Section::Letter && c.name == "@")) continue;
    SCOPED_TRACE(std::string(c.name));
    // The example's first code span (``c `x` d`` where it holds a backquote).
    const std::string example(c.example);
    const std::size_t open = example.find_first_not_of('`');
    const std::string fence = example.substr(0, open);
    const std::string text = example.substr(open, example.find(fence, open) - open);
    const std::string uri = "file:///tmp/orvello-lsp-test/row" + std::to_string(id) + ".orv";
    s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}});
    bool shown = false;
    for (std::size_t at = text.find(c.name); at != std::string::npos && !shown; at = text.find(c.name, at + 1)) {
      s.Request(++id, "textDocument/hover", {{"textDocument", doc(uri)}, {"position", ::orvello::at(0, static_cast<int>(at))}});
      const json r = s.Response(id)["result"];
      shown = r.is_object() && r["contents"]["value"].get<std::string>().find(c.meaning) != std::string::npos;
    }
    EXPECT_TRUE(shown) << text;
    s.Notify("textDocument/didClose", {{"textDocument", doc(uri)}});
  }
}

// The warnings come in the client's locale.
TEST(LspServer, WarningsInTheClientsLocale) {
  Server s;
  s.Initialize("ja");
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"version", 1}, {"text", "c k"}}}});
  EXPECT_EQ(s.Diagnostics(kUri)["diagnostics"][0]["message"], "対応していないコマンド 'k' があります。（トラック 1）");
}

// What a client may do wrong, each answered with an error (or nothing for a
// notification) after which the server still answers; and the ends of a
// session without "shutdown".
TEST(LspServer, RobustAgainstWhatAClientDoesWrong) {
  const struct {
    const char* what;
    std::string bytes;       // sent after initialize
    std::optional<int> code;  // the error answered, if any
  } cases[] = {
      {"malformed JSON", "Content-Length: 9\r\n\r\n{\"jsonrpc", -32700},
      {"a header without a length", "Content-Type: x\r\n\r\n", -32700},
      {"a length past any message", "Content-Length: 99999999999\r\n\r\n", -32700},
      {"a length shorter than the body",
       "Content-Length: 20\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"shutdown\"}", -32700},
      {"not a request", "Content-Length: 2\r\n\r\n[]", -32600},
      {"an unknown method", R"({"jsonrpc":"2.0","id":9,"method":"textDocument/unheardOf"})", -32601},
      {"an unknown notification", R"({"jsonrpc":"2.0","method":"$/unheardOf","params":{}})", std::nullopt},
      {"a closed file", R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///nowhere.orv"},"position":{"line":0,"character":0}}})", -32602},
      {"parameters of the wrong type", R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":7}}})", -32602},
      {"a change of a closed file", R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///x.orv"},"contentChanges":[]}})", std::nullopt},
      {"a rename to no name", R"({"jsonrpc":"2.0","id":9,"method":"textDocument/rename","params":{"textDocument":{"uri":"file:///open.orv"},"position":{"line":0,"character":1},"newName":"1 x"}})", -32602},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server s;
    s.Initialize();
    s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///open.orv"}, {"version", 1}, {"text", "$m = c ;\n$m"}}}});
    s.Diagnostics("file:///open.orv");
    const bool framed = c.bytes.rfind("Content-", 0) == 0;
    s.Raw(framed ? c.bytes : "Content-Length: " + std::to_string(c.bytes.size()) + "\r\n\r\n" + c.bytes);
    if (c.code) {
      const std::optional<json> error = s.Next();
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ((*error)["error"]["code"], *c.code) << *error;
    }
    // Still there: a request is answered.
    s.Request(77, "textDocument/documentSymbol", {{"textDocument", doc("file:///open.orv")}});
    EXPECT_TRUE(s.Response(77).contains("result"));
    s.Request(78, "shutdown");
    EXPECT_TRUE(s.Response(78).contains("result"));
    s.Notify("exit", json::object());
    EXPECT_EQ(s.Exit(), 0);
  }
  {
    SCOPED_TRACE("a request before initialize, then after shutdown");
    Server s;
    s.Request(1, "textDocument/hover", {{"textDocument", doc(kUri)}, {"position", at(0, 0)}});
    EXPECT_EQ(s.Response(1)["error"]["code"], -32002);
    s.Initialize();
    s.Request(2, "shutdown");
    s.Response(2);
    s.Request(3, "textDocument/documentSymbol", {{"textDocument", doc(kUri)}});
    EXPECT_EQ(s.Response(3)["error"]["code"], -32600);
  }
  {
    SCOPED_TRACE("exit without shutdown");
    Server s;
    s.Initialize();
    s.Notify("exit", json::object());
    EXPECT_EQ(s.Exit(), 1);
  }
  {
    SCOPED_TRACE("a client that disappears, with an edit waiting");
    Server s;
    s.Initialize();
    s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"version", 1}, {"text", "c"}}}});
    s.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}}, {"contentChanges", {{{"text", "d"}}}}});
    s.CloseInput();
    EXPECT_EQ(s.Exit(), 1);
  }
}

}  // namespace
}  // namespace orvello
