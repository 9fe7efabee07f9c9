// The protocol's pieces both halves of the language server use: its error codes and places as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "orvello/lsp/LspText.h"

namespace orvello::lsp {

// JSON-RPC's and the protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// An error that becomes a response with its code.
struct RequestError {
  int code;
  std::string message;
};

inline nlohmann::json position(LspPosition p) { return {{"line", p.line}, {"character", p.character}}; }
inline nlohmann::json range(LspPosition a, LspPosition b) { return {{"start", position(a)}, {"end", position(b)}}; }

}  // namespace orvello::lsp
