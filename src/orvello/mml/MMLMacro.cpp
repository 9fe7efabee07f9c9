// The macro pass: cuts the macro definitions out of the text and expands the
// calls, with their arguments.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mml/MMLMacro.h"
#include "orvello/mml/MMLOriginMap.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello {

namespace {

constexpr std::size_t npos = std::string::npos;

// Macro expansion bounds: no real piece comes near them; past them the text
// is compiled as far as it was expanded.
constexpr std::int64_t kMaxMacroExpansions = 1000000;
// Bytes all expansions of one pass may insert (bounds the stored bodies too),
// as a multiple of the expanded text's bound.
constexpr std::int64_t kMacroOutputPerText = 4;
// Calls nested this deep inside argument lists stop the expansion (each level
// is one recursion of the call scan).
constexpr int kMaxArgumentDepth = 256;

// The bytes of U+3000 (ideographic space) in UTF-8.
constexpr unsigned char kIdeoSpace0 = 0xE3;
constexpr unsigned char kIdeoSpace1 = 0x80;
constexpr unsigned char kIdeoSpace2 = 0x80;
constexpr std::size_t kIdeoSpaceSize = 3;

// Text under the macro scan, split at the cursor: `done` is the text before
// the cursor, `rest` the text after it in reverse order. Definitions are cut
// and calls replaced right at the cursor, so each edit costs only the length
// of what changes, not of the whole piece. Each byte's origin moves with it.
class CursorText {
 public:
  CursorText(const std::string& text, const MMLOriginMap& map, std::size_t cursor)
      : done(text, 0, std::min(cursor, text.size())) {
    if (cursor < text.size()) {
      rest.assign(text.rbegin(), text.rend() - static_cast<std::ptrdiff_t>(cursor));
    }
    doneO.reserve(done.size());
    for (std::size_t i = 0; i < done.size(); ++i) {
      doneO.push_back(map.At(static_cast<std::int64_t>(i)));
    }
    restO.resize(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
      restO[rest.size() - 1 - i] = map.At(static_cast<std::int64_t>(done.size() + i));
    }
  }

  std::size_t cursor() const { return done.size(); }
  std::size_t size() const { return done.size() + rest.size(); }
  std::size_t remaining() const { return rest.size(); }
  bool atEnd() const { return rest.empty(); }

  // Byte at distance i after the cursor; 0 past the end.
  unsigned char peek(std::size_t i) const {
    return i < rest.size() ? static_cast<unsigned char>(rest[rest.size() - 1 - i]) : 0;
  }
  bool startsWith(std::string_view s) const {
    if (s.size() > rest.size()) {
      return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (rest[rest.size() - 1 - i] != s[i]) {
        return false;
      }
    }
    return true;
  }
  // Distance from the cursor of the first byte c at distance from ... limit - 1,
  // or npos.
  std::size_t find(char c, std::size_t from = 0, std::size_t limit = npos) const {
    const std::size_t stop = std::min(limit, rest.size());
    for (std::size_t i = from; i < stop; ++i) {
      if (rest[rest.size() - 1 - i] == c) {
        return i;
      }
    }
    return npos;
  }
  // The n bytes after the cursor.
  std::string after(std::size_t n) const {
    n = std::min(n, rest.size());
    return std::string(rest.rbegin(), rest.rbegin() + static_cast<std::ptrdiff_t>(n));
  }
  // The text from absolute position from up to the cursor, and its origins.
  std::string before(std::size_t from) const { return done.substr(from); }
  std::vector<MMLOrigin> originsBefore(std::size_t from) const {
    return std::vector<MMLOrigin>(doneO.begin() + static_cast<std::ptrdiff_t>(from), doneO.end());
  }
  // The origin of the byte at absolute position pos (the last one past the end).
  MMLOrigin originAt(std::size_t pos) const {
    if (pos < doneO.size()) return doneO[pos];
    const std::size_t d = pos - doneO.size();
    if (d < restO.size()) return restO[restO.size() - 1 - d];
    if (!restO.empty()) return restO.front();
    return doneO.empty() ? MMLOrigin{} : doneO.back();
  }

  // Moves the cursor forward by n bytes.
  void advance(std::size_t n) {
    n = std::min(n, rest.size());
    for (std::size_t i = 0; i < n; ++i) {
      done.push_back(rest.back());
      rest.pop_back();
      doneO.push_back(restO.back());
      restO.pop_back();
    }
  }
  // Moves the cursor back to absolute position pos, keeping the text.
  void retreat(std::size_t pos) {
    rest.append(done.rbegin(), done.rend() - static_cast<std::ptrdiff_t>(pos));
    done.resize(pos);
    restO.insert(restO.end(), doneO.rbegin(), doneO.rend() - static_cast<std::ptrdiff_t>(pos));
    doneO.resize(pos);
  }
  // Removes the text from absolute position pos up to the cursor.
  void dropBefore(std::size_t pos) {
    done.resize(pos);
    doneO.resize(pos);
  }
  // Removes the n bytes after the cursor.
  void dropAfter(std::size_t n) {
    n = std::min(n, rest.size());
    rest.resize(rest.size() - n);
    restO.resize(restO.size() - n);
  }
  // Inserts s, whose bytes come from origins, right after the cursor.
  void insertAfter(const std::string& s, const std::vector<MMLOrigin>& origins) {
    rest.append(s.rbegin(), s.rend());
    restO.insert(restO.end(), origins.rbegin(), origins.rend());
  }

  // The character after the cursor, then moves past it. Only ASCII and the
  // ideographic space matter to the macro scan, so any other byte stands for
  // itself; 0 at the end.
  char32_t take() {
    const unsigned char b = peek(0);
    if (atEnd()) {
      return 0;
    }
    if (b == kIdeoSpace0 && peek(1) == kIdeoSpace1 && peek(2) == kIdeoSpace2) {
      advance(kIdeoSpaceSize);
      return 0x3000;
    }
    advance(1);
    return b;
  }
  // Length of the white space right after the cursor, starting at distance d.
  std::size_t whitespaceAt(std::size_t d) const {
    for (;;) {
      const unsigned char b = peek(d);
      if (d >= rest.size()) {
        return d;
      }
      if (b == kIdeoSpace0 && peek(d + 1) == kIdeoSpace1 && peek(d + 2) == kIdeoSpace2) {
        d += kIdeoSpaceSize;
      } else if (b < 0x80 && MML::isWhitespace(b)) {
        ++d;
      } else {
        return d;
      }
    }
  }

  std::string str() const {
    std::string out = done;
    out.append(rest.rbegin(), rest.rend());
    return out;
  }
  MMLOriginMap map() const {
    MMLOriginMap out;
    for (const MMLOrigin& o : doneO) out.Append(o, 1);
    for (auto it = restO.rbegin(); it != restO.rend(); ++it) out.Append(*it, 1);
    return out;
  }

 private:
  std::string done;
  std::string rest;
  std::vector<MMLOrigin> doneO;
  std::vector<MMLOrigin> restO;
};

bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '#' || c == '+' || c == '(' ||
         c == ')';
}

// The first name in text: a letter or "_", then letters, digits, "_", "#",
// "+", "(" or ")". Empty when there is none.
std::string firstName(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && !isNameStart(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  std::size_t j = i;
  while (j < text.size() && isNameChar(static_cast<unsigned char>(text[j]))) {
    ++j;
  }
  return text.substr(i, j - i);
}

bool isMacroSpaceAt(const std::string& text, std::size_t i, std::size_t& size) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80 && MML::isWhitespace(b)) {
    size = 1;
    return true;
  }
  if (b == kIdeoSpace0 && i + 2 < text.size() &&
      static_cast<unsigned char>(text[i + 1]) == kIdeoSpace1 &&
      static_cast<unsigned char>(text[i + 2]) == kIdeoSpace2) {
    size = kIdeoSpaceSize;
    return true;
  }
  return false;
}

// Bytes of white space at the start of text.
std::size_t leadingMacroSpace(const std::string& text) {
  std::size_t from = 0;
  std::size_t size = 0;
  while (from < text.size() && isMacroSpaceAt(text, from, size)) {
    from += size;
  }
  return from;
}

std::string trimMacroSpace(const std::string& text) {
  const std::size_t from = leadingMacroSpace(text);
  std::size_t size = 0;
  std::size_t to = text.size();
  for (;;) {
    if (to > from && isMacroSpaceAt(text, to - 1, size) && size == 1) {
      to -= 1;
    } else if (to >= from + kIdeoSpaceSize && isMacroSpaceAt(text, to - kIdeoSpaceSize, size) &&
               size == kIdeoSpaceSize) {
      to -= kIdeoSpaceSize;
    } else {
      break;
    }
  }
  return text.substr(from, to - from);
}

// Splits an argument text into values at every "," outside double quotes.
// Quotes are dropped; inside quotes \" is a literal quote.
struct ArgValues {
  std::vector<std::string> values;
  std::vector<std::vector<MMLOrigin>> origins;  // of each value's bytes
  bool unclosedQuote = false;
};

ArgValues splitArguments(const std::string& text, const std::vector<MMLOrigin>& from) {
  ArgValues out;
  std::string value;
  std::vector<MMLOrigin> origins;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      value += '"';
      origins.push_back(from[i + 1]);
      ++i;
    } else if (c == ',' && !quoted) {
      out.values.push_back(std::move(value));
      out.origins.push_back(std::move(origins));
      value.clear();
      origins.clear();
    } else {
      value += c;
      origins.push_back(from[i]);
    }
  }
  out.values.push_back(std::move(value));
  out.origins.push_back(std::move(origins));
  out.unclosedQuote = quoted;
  return out;
}

// Parameters of a definition from the text between its braces.
std::vector<macroArg> readParameters(const std::string& text) {
  std::vector<macroArg> args;
  std::int64_t index = 0;
  for (const std::string& piece : MML::Split(text, ',')) {
    args.push_back(macroArg{firstName(piece), index++});
  }
  // Longer names first, so that a name is tried before its prefixes; equal
  // lengths keep their written order.
  std::stable_sort(args.begin(), args.end(), [](const macroArg& a, const macroArg& b) {
    return a.id.size() > b.id.size();
  });
  return args;
}

class MacroScan {
 public:
  MacroScan(MML& mml, std::vector<macro>& macros, const std::string& text,
            const MMLOriginMap& map, std::size_t cursor)
      : mml(mml), macros(macros), text(text, map, cursor) {}

  // The macro pass over the whole text.
  void run() {
    bool statementStart = true;
    while (!text.atEnd()) {
      const char32_t c = text.take();
      if (MML::isWhitespace(c)) {
        continue;
      }
      if (c == U';') {
        statementStart = true;
        continue;
      }
      if (c == U'$') {
        if (statementStart && readDefinition() != Definition::None) {
          continue;
        }
        if (expandCall(0).result == Call::NoMatch) {
          noteUnknownCall(statementStart);
        }
      }
      statementStart = false;
    }
  }

  // Expands the call whose "$" lies just before the cursor; true if a macro
  // was found and expanded (the cursor is then back on the place of the "$").
  bool expandOne() { return expandCall(0).result == Call::Expanded; }

  const CursorText& cursorText() const { return text; }

 private:
  enum class Definition { None, Read, NoName };
  enum class Call { NoMatch, Expanded, Refused };
  struct CallResult {
    Call result = Call::NoMatch;
    bool changed = false;           // the text was modified
    std::size_t tailAfterCall = 0;  // bytes after the call's end, before the replacement
    std::size_t inserted = 0;       // length of the inserted body
  };

  // Called with the cursor just after a "$" at statement start.
  Definition readDefinition() {
    const std::size_t k = text.cursor();
    const std::size_t e = text.find(';');
    if (e == npos || e == 0) {
      return Definition::None;
    }
    const std::size_t g = text.find('=', 0, e);
    if (g == npos || g == 0) {
      return Definition::None;
    }
    std::size_t h = text.find('{', 0, g);
    if (h == npos) {
      h = g;
    }
    const std::string namePart = text.after(h);
    macro def;
    def.id = firstName(namePart);
    if (def.id.empty()) {
      return Definition::NoName;
    }
    const std::string trimmed = trimMacroSpace(namePart);
    if (trimmed != def.id) {
      // A line break or a "$" inside: not a name part at all but a call
      // and the text up to a later definition's "="; say how a definition
      // is written.
      const bool words = trimmed.find_first_of("$\n\r") != npos;
      const std::size_t at = k + leadingMacroSpace(namePart);
      mml.warning(words ? MWarning::MacroDefinitionForm : MWarning::BadMacroName, trimmed,
                  text.originAt(at), originLength(at, trimmed.size()));
    }
    if (h < g) {
      // The parameters run to the first "}" after the "{", even one past the
      // ";" (the body still ends at the ";"); without one, to the end.
      const std::size_t close = text.find('}', h + 1);
      const std::size_t paramEnd = close == npos ? text.remaining() : close;
      def.args = readParameters(text.after(paramEnd).substr(h + 1));
    }

    // Expand the calls in the body now, with the macros defined so far.
    text.advance(g + 1);
    const std::size_t bodyStart = text.cursor();
    std::size_t end = k + e;  // absolute position of the ";"
    while (text.cursor() < end) {
      // Only calls matter here: move straight to the next "$".
      const std::size_t dollarAt = text.find('$', 0, end - text.cursor());
      if (dollarAt == npos) {
        text.advance(end - text.cursor());
        break;
      }
      text.advance(dollarAt + 1);
      const std::size_t dollar = text.cursor() - 1;
      const std::size_t tailBefore = text.size() - end;
      const CallResult r = expandCall(0);
      if (r.result == Call::Expanded) {
        end = semicolonAfterExpansion(r, tailBefore);
      } else if (r.changed) {
        const std::size_t next = text.find(';');
        end = next == npos ? text.size() : text.cursor() + next;
      } else if (r.result == Call::NoMatch && text.startsWith(def.id)) {
        // The macro calls itself: drop the call.
        const MMLOrigin at = text.originAt(dollar);
        text.dropAfter(def.id.size());
        text.dropBefore(dollar);
        mml.warning(MWarning::RecursiveMacro, "", at);
        end -= 1 + def.id.size();
      } else if (r.result == Call::NoMatch) {
        noteUnknownCall();
      }
    }
    def.code = text.before(bodyStart);
    def.codeOrigins = text.originsBefore(bodyStart);
    mml.definedMacros.insert(def.id);
    MML::MacroPlace place{def.id, text.originAt(k - 1).pos,
                          text.originAt(k + leadingMacroSpace(namePart)).pos,
                          text.originAt(text.cursor()).pos + 1, {}};
    std::vector<macroArg> written = def.args;
    std::sort(written.begin(), written.end(),
              [](const macroArg& a, const macroArg& b) { return a.index < b.index; });
    for (const macroArg& a : written) place.parameters.push_back(a.id);
    mml.macroPlaces.push_back(std::move(place));
    store(std::move(def));

    // Cut the definition, "$" through ";", out of the text.
    text.dropBefore(k - 1);
    if (!text.atEnd()) {
      text.dropAfter(1);
    }
    return Definition::Read;
  }

  // Where the definition's ";" is after an expansion at the cursor: the
  // first ";" of the inserted body, else the old one shifted; if the call
  // swallowed the old one, the next one after the cursor (or the end).
  std::size_t semicolonAfterExpansion(const CallResult& r, std::size_t tailBefore) const {
    if (r.tailAfterCall >= tailBefore) {
      const std::size_t inBody = text.find(';', 0, r.inserted);
      if (inBody != npos) {
        return text.cursor() + inBody;
      }
      return text.size() - tailBefore;
    }
    const std::size_t next = text.find(';');
    return next == npos ? text.size() : text.cursor() + next;
  }

  void store(macro def) {
    macros.erase(std::remove_if(macros.begin(), macros.end(),
                                [&def](const macro& m) { return m.id == def.id; }),
                 macros.end());
    const auto at = std::find_if(macros.begin(), macros.end(), [&def](const macro& m) {
      return m.id.size() < def.id.size();
    });
    macros.insert(at, std::move(def));
  }

  void stop(const std::string& why) {
    if (!stopped) {
      stopped = true;
      mml.log.push_back("macros not expanded further: " + why);
    }
  }

  // Called with the cursor just after a "$".
  CallResult expandCall(int depth) {
    CallResult out;
    if (stopped) {
      out.result = Call::Refused;
      return out;
    }
    const std::size_t dollar = text.cursor() - 1;
    const auto found = std::find_if(macros.begin(), macros.end(),
                                    [this](const macro& m) { return text.startsWith(m.id); });
    if (found == macros.end()) {
      return out;
    }
    if (depth >= kMaxArgumentDepth) {
      stop("calls nested deeper than " + std::to_string(kMaxArgumentDepth) + " in arguments");
      out.result = Call::Refused;
      return out;
    }
    if (expansions >= kMaxMacroExpansions) {
      stop("more than " + std::to_string(kMaxMacroExpansions) + " expansions");
      out.result = Call::Refused;
      return out;
    }
    // The list does not change during a call, so the macro stays in place.
    const macro& m = *found;
    text.advance(m.id.size());

    const auto call = static_cast<std::uint32_t>(mml.calls.size());
    std::string body;
    std::vector<MMLOrigin> bodyOrigins;
    if (const std::size_t space = text.whitespaceAt(0); !m.args.empty() && text.peek(space) == '{') {
      text.advance(space + 1);
      const std::size_t argStart = text.cursor();
      const std::size_t argEnd = scanArguments(depth);
      if (stopped) {
        // Stopped inside the arguments: the scan goes on after the call.
        out.result = Call::Refused;
        out.changed = true;
        return out;
      }
      std::vector<MMLOrigin> argOrigins = text.originsBefore(argStart);
      argOrigins.resize(argEnd - argStart);
      const ArgValues args =
          splitArguments(text.before(argStart).substr(0, argEnd - argStart), argOrigins);
      if (args.unclosedQuote) {
        mml.warning(MWarning::UnclosedArgQuote, "", text.originAt(dollar));
      }
      if (!substitute(m, args, call, body, bodyOrigins)) {
        stop("the text would exceed " + std::to_string(mml.expandedTextLimit) + " bytes");
        // The arguments have been scanned (and calls in them tried); the scan
        // goes on after the call, so a refused call is not scanned again.
        out.result = Call::Refused;
        out.changed = true;
        return out;
      }
    } else {
      body = m.code;
      bodyOrigins.reserve(body.size());
      for (std::size_t p = 0; p < body.size(); ++p) bodyOrigins.push_back(codeOrigin(m, p, call));
    }

    const auto callLength = static_cast<std::int64_t>(text.cursor() - dollar);
    const auto newSize = static_cast<std::int64_t>(text.size()) - callLength +
                         static_cast<std::int64_t>(body.size());
    if (newSize > mml.expandedTextLimit && newSize > static_cast<std::int64_t>(text.size())) {
      stop("the text would exceed " + std::to_string(mml.expandedTextLimit) + " bytes");
    } else if (const std::int64_t maxOutput = kMacroOutputPerText * mml.expandedTextLimit;
               expandedBytes + static_cast<std::int64_t>(body.size()) > maxOutput) {
      stop("more than " + std::to_string(maxOutput) + " bytes expanded");
    }
    if (stopped) {
      if (m.args.empty() || text.cursor() == dollar + 1 + m.id.size()) {
        text.retreat(dollar + 1);
      } else {
        out.changed = true;
      }
      out.result = Call::Refused;
      return out;
    }
    out.changed = true;
    mml.calls.push_back(MML::MacroCall{m.id, text.originAt(dollar)});
    ++expansions;
    expandedBytes += static_cast<std::int64_t>(body.size());
    out.result = Call::Expanded;
    out.tailAfterCall = text.remaining();
    out.inserted = body.size();
    text.dropBefore(dollar);
    text.insertAfter(body, bodyOrigins);
    return out;
  }

  // Reads an argument list after its "{" up to the "}" outside quotes, or to
  // the end of the text, expanding calls on the way. Returns the absolute
  // end of the argument text; the cursor is left after the "}".
  std::size_t scanArguments(int depth) {
    bool quoted = false;
    while (!text.atEnd()) {
      const char32_t c = text.take();
      if (c == U'"') {
        quoted = !quoted;
      } else if (c == U'\\' && quoted && text.peek(0) == '"') {
        // An escaped quote does not end the quoting.
        text.advance(1);
      } else if (c == U'}' && !quoted) {
        return text.cursor() - 1;
      } else if (c == U'$') {
        if (expandCall(depth + 1).result == Call::NoMatch) {
          noteUnknownCall();
        }
      }
    }
    return text.cursor();
  }

  // The origin of byte p of m's body as a call brings it in: a byte written
  // in the definition is placed inside this call; one that an earlier call
  // brought into the body keeps that call.
  static MMLOrigin codeOrigin(const macro& m, std::size_t p, std::uint32_t call) {
    MMLOrigin o = p < m.codeOrigins.size() ? m.codeOrigins[p] : MMLOrigin{};
    if (o.call == 0) o.call = call;
    return o;
  }

  // The input bytes that the n bytes at absolute position pos were written
  // as, when they come from one stretch of it (else 1).
  std::int64_t originLength(std::size_t pos, std::size_t n) const {
    const MMLOrigin first = text.originAt(pos);
    const MMLOrigin last = text.originAt(pos + std::max<std::size_t>(n, 1) - 1);
    return last.call == first.call && last.pos >= first.pos
               ? std::int64_t{last.pos} - first.pos + 1
               : 1;
  }

  // With the cursor just after a "$" that no macro matched: remembers the
  // name written there, to be reported when the pass ends (by then every
  // definition has been seen). A "=" after the name (and blanks) marks a
  // definition that was not read: one in the middle of a statement, or, at
  // a statement's start, one without its ";".
  void noteUnknownCall(bool statementStart = false) {
    std::size_t n = 0;
    if (isNameStart(text.peek(0))) {
      while (n < text.remaining() && isNameChar(text.peek(n))) ++n;
    }
    if (n > 0) {
      UnknownCall u{text.after(n), text.originAt(text.cursor() - 1), std::nullopt,
                    statementStart};
      const std::size_t equals = text.whitespaceAt(n);
      if (text.peek(equals) == '=') u.equals = text.originAt(text.cursor() + equals);
      unknownCalls.push_back(std::move(u));
    }
  }

 public:
  // Reports the calls that named no macro: one warning for each place.
  void reportUnknownCalls() {
    for (const UnknownCall& u : unknownCalls) {
      // A call needs no separator after the name, so a macro defined later
      // is the longest defined name that begins the written one.
      std::string name = u.name;
      bool later = false;
      for (std::size_t n = u.name.size(); n > 0 && !later; --n) {
        if (mml.definedMacros.count(u.name.substr(0, n)) != 0) {
          name = u.name.substr(0, n);
          later = true;
        }
      }
      const auto length = static_cast<std::int64_t>(1 + name.size());
      if (u.equals) {
        const bool oneStretch = u.equals->call == u.at.call && u.equals->pos > u.at.pos;
        mml.warning(u.statementStart ? MWarning::DefinitionWithoutEnd
                                     : MWarning::DefinitionInsideStatement,
                    u.name, u.at,
                    oneStretch ? std::int64_t{u.equals->pos} + 1 - u.at.pos : length);
        mml.foldWarnings(*u.equals, 1);
      } else {
        mml.warning(later ? MWarning::MacroDefinedLater : MWarning::UndefinedMacro, name, u.at,
                    length);
      }
      // The "$" and the name's letters are read as commands; what they say
      // is folded into this warning.
      mml.foldWarnings(u.at, length);
    }
    unknownCalls.clear();
  }

 private:
  struct UnknownCall {
    std::string name;
    MMLOrigin at;
    // The "=" after the name, when there is one.
    std::optional<MMLOrigin> equals;
    bool statementStart = false;
  };
  std::vector<UnknownCall> unknownCalls;

  // The body of m with the references to its first parameters replaced by
  // the values; false if it would exceed the text bound.
  bool substitute(const macro& m, const ArgValues& args, std::uint32_t call, std::string& body,
                  std::vector<MMLOrigin>& origins) const {
    const std::vector<std::string>& values = args.values;
    const std::size_t tried = std::min(values.size(), m.args.size());
    const std::string& code = m.code;
    body.clear();
    origins.clear();
    std::size_t p = 0;
    while (p < code.size()) {
      bool replaced = false;
      if (code[p] == '%') {
        for (std::size_t j = 0; j < tried; ++j) {
          const macroArg& a = m.args[j];
          if (code.compare(p + 1, a.id.size(), a.id) == 0) {
            // A parameter beyond the given values takes an empty value.
            const auto index = static_cast<std::size_t>(a.index);
            if (index < values.size()) {
              body += values[index];
              origins.insert(origins.end(), args.origins[index].begin(),
                             args.origins[index].end());
            }
            p += 1 + a.id.size();
            replaced = true;
            break;
          }
        }
      }
      if (!replaced) {
        origins.push_back(codeOrigin(m, p, call));
        body += code[p++];
      }
      if (static_cast<std::int64_t>(body.size()) > mml.expandedTextLimit) {
        return false;
      }
    }
    return true;
  }

  MML& mml;
  std::vector<macro>& macros;
  CursorText text;
  std::int64_t expansions = 0;
  std::int64_t expandedBytes = 0;
  bool stopped = false;
};

}  // namespace

void MML::processMacro() {
  syncOrigins();
  std::vector<macro> macros;
  MacroScan scan(*this, macros, string, origins, 0);
  scan.run();
  scan.reportUnknownCalls();
  string = scan.cursorText().str();
  origins = scan.cursorText().map();
  letter = static_cast<std::int64_t>(string.size());
}

bool MML::replaceMacro(std::vector<macro>& macros) {
  const auto cursor = static_cast<std::size_t>(std::clamp<std::int64_t>(
      letter, 0, static_cast<std::int64_t>(string.size())));
  syncOrigins();
  MacroScan scan(*this, macros, string, origins, cursor);
  const bool expanded = scan.expandOne();
  string = scan.cursorText().str();
  origins = scan.cursorText().map();
  letter = static_cast<std::int64_t>(scan.cursorText().cursor());
  return expanded;
}

}  // namespace orvello
