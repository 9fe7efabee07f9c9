// The language server: the protocol's requests and notifications on the documents the editor has open.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "orvello/lsp/LspText.h"
#include "orvello/lsp/MMLTokens.h"
#include "orvello/mwarning/MWarning.h"
#include "orvello/piece/Piece.h"

namespace orvello {

// Answers one message at a time and tells what to send back; it neither
// reads nor writes, so that the program's loop (and the tests) drive it.
// Each open document is compiled into a piece of its own by the engine's
// compiler: once an edit has rested for Debounce (or at once when a request
// needs it), never touching another document's piece. Its warnings are
// published once the edit has rested: on its own URI, and those of mistakes
// in the files it includes on theirs too, each file's from every open
// document that includes it.
class LanguageServer {
 public:
  using Clock = std::chrono::steady_clock;
  using Send = std::function<void(const nlohmann::json&)>;
  static constexpr std::chrono::milliseconds Debounce{150};

  // send is handed every response and notification; lang is the warnings'
  // language when the client names no locale.
  LanguageServer(Send send, MWarning::Lang lang);

  // One message as the client sent it (the body of one frame).
  void Receive(const std::string& body, Clock::time_point now);
  // A frame whose header could not be read: an error to the client.
  void BadFrame(const std::string& why);
  // Publishes the diagnostics of every document whose edit has rested.
  void Settle(Clock::time_point now);
  // When Settle has work next; nothing when no edit waits.
  std::optional<Clock::time_point> NextSettle() const;
  // Set once the client said exit: the program's status (0 after shutdown).
  std::optional<int> ExitStatus() const { return exitStatus; }
  // Documents open (for the tests of a long session).
  std::size_t OpenDocuments() const { return documents.size(); }

  struct Document {
    std::string uri;
    std::int64_t version = 0;
    LspText text;
    // The compile of the text as it is now, and its scan; empty while an
    // edit waits.
    std::shared_ptr<const Piece> piece;
    MMLScan scan;
    // The texts of the files its include lines took in, by the name the
    // warnings give them.
    std::map<std::string, std::string> included;
    // The diagnostics of its last compile: its own, and those of mistakes
    // in the files it included (by their URIs).
    nlohmann::json diagnostics = nlohmann::json::array();
    std::map<std::string, nlohmann::json> elsewhere;
    std::optional<Clock::time_point> due;
  };

 private:
  void request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
  void notification(const std::string& method, const nlohmann::json& params, Clock::time_point now);
  void respond(const nlohmann::json& id, nlohmann::json result);
  void fail(const nlohmann::json& id, int code, const std::string& message);

  Document& document(const nlohmann::json& params);
  void compile(Document& d);
  const Document& current(const nlohmann::json& params);
  // Makes d's diagnostics from its compile; touched gains the URIs whose
  // diagnostics that may change (d's own, the files it included before
  // and now).
  void diagnose(Document& d, std::set<std::string>& touched);
  // The documents that include uri compile again once it has rested.
  void includedChanged(const std::string& uri, Clock::time_point now);
  // The diagnostics of uri as the open documents know them.
  void publishTo(const std::string& uri);

  // The features (LspFeatures.cpp): what the server offers, and the
  // answers to the requests on a compiled document.
  nlohmann::json initialize(const nlohmann::json& params);
  nlohmann::json hover(const Document& d, LspPosition p) const;
  nlohmann::json completion(const Document& d, LspPosition p) const;
  nlohmann::json signatureHelp(const Document& d, LspPosition p) const;
  nlohmann::json definition(const Document& d, LspPosition p) const;
  nlohmann::json references(const Document& d, LspPosition p, bool declaration) const;
  nlohmann::json rename(const Document& d, LspPosition p, const std::string& name) const;
  nlohmann::json symbols(const Document& d) const;
  nlohmann::json folding(const Document& d) const;
  nlohmann::json semanticTokens(const Document& d) const;
  nlohmann::json timeAt(const Document& d, LspPosition p) const;
  nlohmann::json notesAt(const Document& d, double msec) const;

  // The location of a span of the piece (its file: the document's own or
  // an included one).
  nlohmann::json location(const Document& d, const SourceSpan& s) const;

  Send send;
  MWarning::Lang lang;
  bool initialized = false;
  bool shutDown = false;
  std::optional<int> exitStatus;
  std::map<std::string, std::unique_ptr<Document>> documents;
};

}  // namespace orvello
