// The language server's protocol and documents: messages in and out, the open texts, their compiles and diagnostics.
#include "orvello/lsp/LanguageServer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "orvello/lsp/LspProtocol.h"
#include "orvello/mml/MML.h"

namespace orvello {

namespace {

using nlohmann::json;
using namespace lsp;

// The size of an included file the server reads: no more than the compiler
// takes in of included text.
constexpr auto kMaxIncluded = static_cast<std::uintmax_t>(MML::MaxIncludedText);

// at() and get() throw a json::exception when a member is missing or of the wrong type. Receive
// turns that into kInvalidParams for a request, so the handlers read their parameters without
// checking first.
LspPosition positionIn(const json& params) {
  const json& p = params.at("position");
  return {p.at("line").get<std::int64_t>(), p.at("character").get<std::int64_t>()};
}

// "file:///a%20b/c.orv" and "/a b/c.orv".
std::string pathOf(const std::string& uri) {
  // Another scheme, such as an unsaved buffer's, gives an empty path. compile then looks for
  // included files from the current directory.
  if (uri.rfind("file://", 0) != 0) return std::string();
  std::string out;
  for (std::size_t i = 7; i < uri.size(); ++i) {
    // A "%" without two hex digits after it is kept as it stands, which also keeps std::stoi from
    // throwing on it.
    if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      // For "%20", std::stoi reads "20" in base 16 as 32, a space. The i += 2 and the loop's own
      // step then pass all three characters.
      out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

std::string uriOfPath(const std::string& path) {
  std::string out = "file://";
  // The bytes are taken as unsigned char because std::isalnum is undefined for negative values,
  // and because %02X must yield two digits even for bytes from 0x80 up.
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminating zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

LanguageServer::LanguageServer(Send s, MWarning::Lang l) : send(std::move(s)), lang(l) {}

void LanguageServer::respond(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void LanguageServer::fail(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// The id is null because without a readable frame there is no request to take one from.
void LanguageServer::BadFrame(const std::string& why) { fail(nullptr, kParseError, "unreadable frame: " + why); }

// An id makes the message a request, which gets a response even when its handler throws. A
// notification has no id to answer to, so the same exceptions end it silently.
void LanguageServer::Receive(const std::string& body, Clock::time_point now) {
  json message;
  try {
    message = json::parse(body);
  } catch (const json::parse_error& e) {
    return fail(nullptr, kParseError, std::string("malformed JSON: ") + e.what());
  }
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // A response to a request of the server's (it sends none) or no message at all.
    if (message.is_object() && message.contains("id") && !message.contains("method")) return;
    // The sender's id is sent back if the object has one, so that the client can match the error
    // to its request.
    return fail(message.is_object() && message.contains("id") ? message["id"] : json(nullptr), kInvalidRequest,
                "not a JSON-RPC request or notification");
  }
  const std::string method = message["method"];
  // Missing parameters become an empty object, so a handler's at() throws the usual
  // json::exception.
  const json params = message.value("params", json::object());
  const bool isRequest = message.contains("id");
  const json id = isRequest ? message["id"] : json(nullptr);
  try {
    if (isRequest) {
      request(id, method, params);
    } else {
      notification(method, params, now);
    }
  } catch (const RequestError& e) {
    if (isRequest) fail(id, e.code, e.message);
  } catch (const json::exception& e) {
    // json::exception derives from std::exception, so this handler has to stand before the general
    // one. Otherwise bad parameters would be reported as an internal error.
    if (isRequest) fail(id, kInvalidParams, std::string("bad parameters for ") + method + ": " + e.what());
  } catch (const std::exception& e) {
    if (isRequest) fail(id, kInternalError, std::string(method) + ": " + e.what());
  }
}

void LanguageServer::request(const json& id, const std::string& method, const json& params) {
  if (method == "initialize") {
    initialized = true;
    return respond(id, initialize(params));
  }
  // These two checks come after "initialize" and before everything else: until initialize has
  // arrived no other request is answered, and after shutdown the ones below are refused.
  if (!initialized) return fail(id, kServerNotInitialized, "the server has not been initialized");
  if (shutDown) return fail(id, kInvalidRequest, "the server has been shut down");
  if (method == "shutdown") {
    shutDown = true;
    return respond(id, nullptr);
  }
  // Each document request goes through here: current compiles the text if an edit is still
  // waiting, the feature answers from that piece, and only then is the response sent. If any step
  // throws, nothing has been sent yet, and Receive sends the one error instead.
  const auto with = [&](auto answer) { respond(id, answer(current(params))); };
  if (method == "textDocument/hover") return with([&](const Document& d) { return hover(d, positionIn(params)); });
  if (method == "textDocument/completion") {
    return with([&](const Document& d) { return completion(d, positionIn(params)); });
  }
  if (method == "textDocument/signatureHelp") {
    return with([&](const Document& d) { return signatureHelp(d, positionIn(params)); });
  }
  if (method == "textDocument/definition") {
    return with([&](const Document& d) { return definition(d, positionIn(params)); });
  }
  if (method == "textDocument/references") {
    const bool declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
    return with([&](const Document& d) { return references(d, positionIn(params), declaration); });
  }
  if (method == "textDocument/rename") {
    // Read before the document is looked up, so a request without a new name fails without a
    // compile.
    const std::string name = params.at("newName");
    return with([&](const Document& d) { return rename(d, positionIn(params), name); });
  }
  if (method == "textDocument/documentSymbol") return with([&](const Document& d) { return symbols(d); });
  if (method == "textDocument/foldingRange") return with([&](const Document& d) { return folding(d); });
  if (method == "textDocument/semanticTokens/full") {
    return with([&](const Document& d) { return semanticTokens(d); });
  }
  if (method == "orvello/timeAt") return with([&](const Document& d) { return timeAt(d, positionIn(params)); });
  if (method == "orvello/notesAt") {
    const double msec = params.at("msec").get<double>();
    return with([&](const Document& d) { return notesAt(d, msec); });
  }
  fail(id, kMethodNotFound, "no method " + method);
}

void LanguageServer::notification(const std::string& method, const json& params, Clock::time_point now) {
  // Handled ahead of the state check below, so that exit works before initialize and after
  // shutdown too.
  if (method == "exit") {
    exitStatus = shutDown ? 0 : 1;
    return;
  }
  if (!initialized || shutDown) return;
  if (method == "textDocument/didOpen") {
    const json& item = params.at("textDocument");
    auto d = std::make_unique<Document>();
    d->uri = item.at("uri");
    d->version = item.value("version", 0);
    d->text = LspText(item.at("text").get<std::string>());
    Document& opened = *d;
    // std::move is only a cast here; the pointer changes hands inside the assignment, after d->uri
    // has been read as the key. The Document itself stays where it is on the heap, so opened
    // remains valid. A URI opened again replaces its old Document.
    documents[d->uri] = std::move(d);
    // Opening shows the warnings at once.
    compile(opened);
    std::set<std::string> touched;
    diagnose(opened, touched);
    for (const std::string& uri : touched) publishTo(uri);
    // Documents that include this file took its text from the disk until now and must take the
    // editor's from here on.
    includedChanged(opened.uri, now);
  } else if (method == "textDocument/didChange") {
    Document& d = document(params);
    d.version = params.at("textDocument").value("version", d.version);
    // The changes apply in order, each range counting in the text as the changes before it left
    // it. A change without a range replaces the whole text.
    for (const json& change : params.at("contentChanges")) {
      const std::string text = change.at("text");
      if (change.contains("range")) {
        const json& r = change["range"];
        d.text.Replace({{r["start"].at("line"), r["start"].at("character")},
                        {r["end"].at("line"), r["end"].at("character")}},
                       text);
      } else {
        d.text = LspText(text);
      }
    }
    // An empty piece makes current compile again if a request arrives before the edit has rested.
    d.piece.reset();
    // Each edit moves the time on: edits at 0 ms and 100 ms make the document due at 250 ms, and
    // one round of diagnostics covers both.
    d.due = now + Debounce;
    includedChanged(d.uri, now);
  } else if (method == "textDocument/didClose") {
    const std::string uri = params.at("textDocument").at("uri");
    const auto it = documents.find(uri);
    if (it != documents.end()) {
      // Its warnings go, and those it found in the files it included; what
      // other open documents found in it stays.
      std::set<std::string> touched{uri};
      // Collected before the erase, because elsewhere goes with the document.
      for (const auto& [file, list] : it->second->elsewhere) touched.insert(file);
      documents.erase(it);
      // Runs after the erase, so publishTo no longer finds the closed document's warnings. A file
      // with none left gets an empty list, which clears it in the editor.
      for (const std::string& file : touched) publishTo(file);
      // Documents that include this file go back to the copy on disk.
      includedChanged(uri, now);
    }
  }
  // Other notifications ($/cancelRequest, didSave, initialized...) need nothing.
}

LanguageServer::Document& LanguageServer::document(const json& params) {
  const std::string uri = params.at("textDocument").at("uri");
  const auto it = documents.find(uri);
  if (it == documents.end()) throw RequestError{kInvalidParams, "no open document " + uri};
  return *it->second;
}

// Leaves due as it is: a compile made for a request publishes nothing, and Settle still makes the
// diagnostics later from the same piece.
const LanguageServer::Document& LanguageServer::current(const json& params) {
  Document& d = document(params);
  if (!d.piece) compile(d);
  return d;
}

// Fills piece, scan and included from one state of the text, so that they agree with each other.
// The diagnostics and due are left to the callers.
void LanguageServer::compile(Document& d) {
  const std::string path = pathOf(d.uri);
  const std::filesystem::path folder = path.empty() ? std::filesystem::current_path()
                                                    : std::filesystem::path(path).parent_path();
  // The read callback fills this again during Compile. Names left from an earlier compile would
  // tie the document to files it no longer includes.
  d.included.clear();
  MML m;
  m.recordNotes = true;
  m.includes.inputIdentity = path;
  // An included file is the editor's open text where it has one, else the
  // file on disk; looked for beside the file that includes it.
  m.includes.read = [&](const std::string& name, const std::string& from) {
    MMLIncludedFile f;
    // An empty from means the document itself. Else the including file's own folder counts: if
    // "/song/lib/a.orv" includes "b.orv", that is "/song/lib/b.orv".
    const std::filesystem::path base = from.empty() ? folder : std::filesystem::path(from).parent_path();
    const std::filesystem::path p = (std::filesystem::path(name).is_absolute() ? std::filesystem::path(name)
                                                                               : base / name).lexically_normal();
    // Normalizing gives one spelling per path, "/song/lib/../x.orv" becoming "/song/x.orv", which
    // the lookup among the open documents and in included depends on.
    f.name = f.identity = p.string();
    f.lookedFor = {f.name};
    if (const auto open = documents.find(uriOfPath(f.name)); open != documents.end()) {
      f.outcome = MMLIncludedFile::Outcome::Read;
      f.text = open->second->text.Text();
    } else {
      std::error_code ec;
      if (!std::filesystem::exists(p, ec)) return f;
      // The overloads taking ec report errors without throwing. file_size then returns the largest
      // uintmax_t, so a file whose size cannot be found is refused here as well.
      if (std::filesystem::is_directory(p, ec) || std::filesystem::file_size(p, ec) > kMaxIncluded) {
        f.outcome = MMLIncludedFile::Outcome::Unreadable;
        f.reason = std::filesystem::is_directory(p, ec) ? "it is a directory"
                                                         : "it is larger than " + std::to_string(kMaxIncluded >> 20) + " MiB";
        return f;
      }
      std::ifstream in(p, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      // in is false when the file could not be opened. An empty file sets the fail flag of s, not
      // of in, so it still counts as read.
      f.outcome = in ? MMLIncludedFile::Outcome::Read : MMLIncludedFile::Outcome::Unreadable;
      f.reason = "it cannot be read";
      f.text = s.str();
    }
    if (!f.text.empty() && f.text.back() != '\n') f.text += '\n';
    // Stored after the line break is added, so that location later counts lines and columns in the
    // very text the compiler was given.
    d.included[f.name] = f.text;
    return f;
  };
  d.piece = m.Compile(d.text.Text());
  d.scan = MMLScan::Of(d.text.Text());
}

void LanguageServer::includedChanged(const std::string& uri, Clock::time_point now) {
  // The documents that include it read its text (the editor's or the
  // file's) again once it rests, as after an edit of their own.
  for (auto& [other, d] : documents) {
    if (other == uri) continue;
    // included survives the reset of piece, so a document that is itself waiting for a compile is
    // still found. It holds files taken in through other included files too.
    for (const auto& [name, text] : d->included) {
      if (uriOfPath(name) != uri) continue;
      d->piece.reset();
      d->due = now + Debounce;
      break;
    }
  }
}

json LanguageServer::location(const Document& d, const SourceSpan& s) const {
  if (s.file.empty()) {
    return {{"uri", d.uri},
            {"range", range(d.text.FromCompiler(s.line, s.column), d.text.FromCompiler(s.endLine, s.endColumn))}};
  }
  // The compiler's columns can be converted only against the text they were counted in, so a text
  // is built from the copy kept at compile time. An unknown name falls back to an empty text.
  const auto it = d.included.find(s.file);
  const LspText text(it == d.included.end() ? std::string() : it->second);
  return {{"uri", uriOfPath(s.file)},
          {"range", range(text.FromCompiler(s.line, s.column), text.FromCompiler(s.endLine, s.endColumn))}};
}

// Needs d.piece, so compile has to come first. It sends nothing: the caller publishes each URI in
// touched once all the documents concerned are done.
void LanguageServer::diagnose(Document& d, std::set<std::string>& touched) {
  const bool en = lang == MWarning::Lang::English;
  json own = json::array();
  std::map<std::string, json> elsewhere;
  for (const MWarning::Record& r : d.piece->warnings) {
    const std::string message = MWarning::Text(r, lang) + MWarning::TrackNote(r, lang);
    json related = json::array();
    for (const MWarning::Call& c : MWarning::Calls(r)) {
      // The span covers the "$" and the name: "$foo" at column 5 ends at column 9.
      const SourceSpan at{c.file, c.line, c.column, c.line, c.column + 1 + static_cast<std::int64_t>(c.macro.size())};
      related.push_back({{"location", location(d, at)},
                         {"message", en ? "in $" + c.macro + ", called here" : "$" + c.macro + " の呼び出し"}});
    }
    const SourceSpan place{r.file, r.line, r.column, r.endLine, r.endColumn};
    const auto diagnostic = [&](const SourceSpan& at, const json& more) {
      json where = location(d, at)["range"];
      // An empty range is widened by one character, so that the editor has something to mark.
      if (where["end"] == where["start"]) where["end"]["character"] = where["start"]["character"].get<std::int64_t>() + 1;
      json out = {{"range", where}, {"severity", 2}, {"code", r.index}, {"source", "orvello"}, {"message", message}};
      json all = related;
      for (const json& m : more) all.push_back(m);
      if (!all.empty()) out["relatedInformation"] = all;
      return out;
    };
    if (r.file.empty()) {
      own.push_back(diagnostic(place, json::array()));
      continue;
    }
    // A mistake in an included file: at its place in that file, with the
    // include lines that took it in; and at the include line here.
    json lines = json::array();
    SourceSpan includeLine;
    for (const MWarning::Site& site : r.includedFrom) {
      // Ending at column 1 of the next line makes the span run to the end of the include line.
      const SourceSpan at{site.file, site.line, site.column, site.line + 1, 1};
      lines.push_back({{"location", location(d, at)}, {"message", en ? "included here" : "ここで取り込み"}});
      if (site.file.empty()) includeLine = at;
    }
    // operator[] creates a null value for a new URI, and push_back turns it into an array.
    elsewhere[uriOfPath(r.file)].push_back(diagnostic(place, lines));
    own.push_back(diagnostic(includeLine, json::array({{{"location", location(d, place)},
                                                        {"message", en ? "the mistake, in " + r.file : r.file + " の中"}}})));
  }
  if (d.piece->warningsNotStored > 0) {
    own.push_back({{"range", range({0, 0}, {0, 1})}, {"severity", 3}, {"source", "orvello"},
                   {"message", MWarning::More(d.piece->warningsNotStored, lang)}});
  }
  d.diagnostics = std::move(own);
  touched.insert(d.uri);
  // The URIs of the last round are added before elsewhere is replaced below. A file whose mistakes
  // are all mended is thus published again, with an empty list.
  for (const auto& [uri, list] : d.elsewhere) touched.insert(uri);
  for (const auto& [uri, list] : elsewhere) touched.insert(uri);
  d.elsewhere = std::move(elsewhere);
}

void LanguageServer::publishTo(const std::string& uri) {
  // The file's own warnings when it is open, then those that the open
  // documents including it found in it, each once.
  json diagnostics = json::array();
  const auto add = [&](const json& list) {
    for (const json& diagnostic : list) {
      // Two documents that include the same file can find the same mistake in it; equal entries
      // are sent once.
      if (std::find(diagnostics.begin(), diagnostics.end(), diagnostic) == diagnostics.end()) diagnostics.push_back(diagnostic);
    }
  };
  const auto open = documents.find(uri);
  if (open != documents.end()) add(open->second->diagnostics);
  for (const auto& [other, d] : documents) {
    // The document's own list was added above, so it is passed over here.
    if (const auto it = d->elsewhere.find(uri); other != uri && it != d->elsewhere.end()) add(it->second);
  }
  json params = {{"uri", uri}, {"diagnostics", diagnostics}};
  // Only an open document has a version; a file known just through includes goes without.
  if (open != documents.end()) params["version"] = open->second->version;
  send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
}

void LanguageServer::Settle(Clock::time_point now) {
  // Every document whose edit has rested first, then each file's
  // diagnostics once, from all of them.
  std::set<std::string> touched;
  for (auto& [uri, d] : documents) {
    if (!d->due || *d->due > now) continue;
    // A request may have compiled the text since the edit, and that piece is used again.
    if (!d->piece) compile(*d);
    diagnose(*d, touched);
    d->due.reset();
  }
  // Publishing waits until the loop is over because a file's list is gathered from several
  // documents. Sent from inside the loop, it could still hold old findings of a document not yet
  // reached.
  for (const std::string& uri : touched) publishTo(uri);
}

// The earliest due time, so that the caller can sleep until then. With no edit waiting there is no
// time to wake for.
std::optional<LanguageServer::Clock::time_point> LanguageServer::NextSettle() const {
  std::optional<Clock::time_point> next;
  for (const auto& [uri, d] : documents) {
    if (d->due && (!next || *d->due < *next)) next = d->due;
  }
  return next;
}

}  // namespace orvello
