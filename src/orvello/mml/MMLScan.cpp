// Scanning primitives and text helpers of the compiler.
#include <algorithm>
#include <limits>


#include "orvello/mml/MML.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello {

namespace {

// Reads the compiler's text one UTF-8 character at a time from the byte cursor letter, and turns
// digits, signs and dots into numbers that saturate. Mistakes go through warningAt, which maps
// bytes of the current text to input bytes with origins, and then through warning, which drops
// folded and repeated ones and records the rest with their place and macro calls. Folding is
// looked up when a warning is raised, so a span must be folded before the warnings it covers.
// White space removal rewrites string and origins together.
constexpr char32_t kReplacement = 0xFFFD;
constexpr std::int64_t kInt64Max = MNumeric::kInt64Max;

// UTF-8 lead bytes: 0xxxxxxx (1), 110xxxxx (2), 1110xxxx (3), 11110xxx (4);
// continuation bytes are 10xxxxxx. Overlong forms, surrogates and values
// above U+10FFFF are invalid.
struct Decoded {
  char32_t code;
  std::int64_t size;
};

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Size 0 comes back only for a position outside the text; a malformed sequence gives the
// replacement character with size 1, so a scan still moves on and retries at the next byte. For
// example, E3 80 80 starts as 3, becomes 0xC0 after the second byte and 0x3000 after the third,
// with size 3.
Decoded decodeAt(const std::string& s, std::int64_t pos) {
  const auto n = static_cast<std::int64_t>(s.size());
  if (pos < 0 || pos >= n) {
    return {0, 0};
  }
  const auto b0 = static_cast<unsigned char>(s[static_cast<std::size_t>(pos)]);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  std::int64_t len = 0;
  char32_t code = 0;
  char32_t minCode = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    code = b0 & 0x1F;
    minCode = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    code = b0 & 0x0F;
    minCode = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    code = b0 & 0x07;
    minCode = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  // A sequence cut short by the end of the text is rejected here, before the loop could read past
  // it.
  if (pos + len > n) {
    return {kReplacement, 1};
  }
  for (std::int64_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(pos + i)]);
    if (!isContinuation(b)) {
      return {kReplacement, 1};
    }
    code = (code << 6) | (b & 0x3F);
  }
  // The bytes C0 AF decode to 0x2F, which is below the two-byte minimum 0x80, so the overlong form
  // is refused.
  if (code < minCode || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {code, len};
}

}  // namespace

// Gives 0 at the end of the text, which is why loops over digits, dots or signs stop there without
// a bounds test of their own.
char32_t MML::getChar() const { return decodeAt(string, letter).code; }

void MML::next() { letter += decodeAt(string, letter).size; }

char32_t MML::getCharNext() {
  const Decoded d = decodeAt(string, letter);
  letter += d.size;
  return d.code;
}

// The default is used only when no digit stands at the cursor; a written "0" returns 0.
std::int64_t MML::getUInt(std::int64_t def) {
  std::int64_t value = 0;
  bool any = false;
  // Numbers beyond 64 bits saturate instead of wrapping.
  for (char32_t c = getChar(); c >= U'0' && c <= U'9'; c = getChar()) {
    const std::int64_t digit = static_cast<std::int64_t>(c - U'0');
    // Tests value * 10 + digit against the maximum without computing it. Once saturated, the value
    // stays there while the remaining digits are still consumed.
    if (value > (kInt64Max - digit) / 10) {
      value = kInt64Max;
    } else {
      value = value * 10 + digit;
    }
    any = true;
    next();
  }
  return any ? value : def;
}

// The default replaces only a missing whole part, and only its whole part counts: with a default
// of 1, ".5" reads as 1.5.
double MML::getUNumber(double def) {
  double value = static_cast<double>(getUInt(MNumeric::TruncSat(def)));
  if (getChar() == U'.') {
    next();
    double place = 0.1;
    for (char32_t c = getChar(); c >= U'0' && c <= U'9'; c = getChar()) {
      value += static_cast<double>(c - U'0') * place;
      place *= 0.1;
      next();
    }
  }
  return value;
}

// The sign applies to the default too: a lone "-" with a default of 1 gives -1.
std::int64_t MML::getSInt(std::int64_t def) {
  bool negative = false;
  const char32_t c = getChar();
  if (c == U'-') {
    negative = true;
    next();
  } else if (c == U'+') {
    next();
  }
  const std::int64_t v = getUInt(def);
  return negative ? MNumeric::SatNegate(v) : v;
}

// Each dot adds half of the previous step, in whole ticks: 96 with two dots is 96 + 48 + 24 = 168,
// and 3 with one dot is 3 + 1 = 4.
std::int64_t MML::getDot(std::int64_t len) {
  std::int64_t step = len;
  std::int64_t sum = len;
  while (getChar() == U'.') {
    next();
    step /= 2;
    sum = MNumeric::SatAdd(sum, step);
  }
  return sum;
}

// Signs add up, so "##-" gives 1; a result of 0 means either no signs or signs that cancel out.
std::int64_t MML::getKeySig() {
  std::int64_t k = 0;
  for (;;) {
    const char32_t c = getChar();
    if (c == U'#' || c == U'+') {
      k = MNumeric::SatAdd(k, 1);
    } else if (c == U'-') {
      k = MNumeric::SatAdd(k, -1);
    } else {
      return k;
    }
    next();
  }
}

// 0 selects the current default length, which also keeps the division from dividing by zero. The
// division drops the remainder.
std::int64_t MML::len2tick(std::int64_t n) const {
  return n == 0 ? length : MUnits::kTicksPerWhole / n;
}

// Here from and length are in input bytes, not in bytes of the current text; warningAt does that
// conversion.
void MML::warning(std::int64_t index, const std::string& detail, MMLOrigin from,
                  std::int64_t length, const std::vector<std::string>& more) {
  if (from.pos >= foldedFrom) {
    return;
  }
  // These kinds are reported even inside a folded span, though not past foldedFrom.
  const bool namesWhole = index == MWarning::UnknownTag || index == MWarning::UndefinedMacro ||
                          index == MWarning::MacroDefinedLater ||
                          index == MWarning::DefinitionInsideStatement ||
                          index == MWarning::DefinitionWithoutEnd;
  if (!namesWhole && folded(from.pos)) {
    return;
  }
  // Tested before the duplicate check, so seenWarnings stops growing as well once the records are
  // full.
  if (warningRecords.size() >= MaxWarningRecords) {
    ++warningsNotStored;
    return;
  }
  // The track is part of the key, so one mistake met by two tracks is recorded for each of them.
  const std::int64_t track = interpreting ? trackNo : -1;
  if (!seenWarnings.emplace(index, detail, from.pos, from.call, track).second) {
    return;
  }
  // The end is exclusive and at least one byte on; it is summed in 64 bits and capped because
  // origins hold 32-bit positions.
  const MMLOrigin end{static_cast<std::uint32_t>(std::min<std::int64_t>(
                          std::numeric_limits<std::uint32_t>::max(),
                          std::int64_t{from.pos} + std::max<std::int64_t>(length, 1))),
                      from.call};
  MWarning::Record r;
  r.index = index;
  r.detail = detail;
  r.moreDetails = more;
  place(r, sourceLines.FileAt(from.pos), sourceLines.At(from.pos));
  const MMLSourceLines::Position after = sourceLines.After(end.pos);
  r.endLine = after.line;
  r.endColumn = after.column;
  r.track = track;
  // The call the text came in by, then the calls that brought that one in
  // (each call's site lies in an earlier call's text, or in none).
  for (std::uint32_t c = from.call; c != 0 && c < calls.size();) {
    const MacroCall& call = calls[c];
    const MMLSourceLines::Position site = sourceLines.At(call.site.pos);
    const std::string& file = sourceLines.FileOf(sourceLines.FileAt(call.site.pos)).name;
    // The innermost call fills the record's own fields; the enclosing ones follow in outerCalls,
    // from the inside out.
    if (r.macro.empty()) {
      r.macro = call.name;
      r.callLine = site.line;
      r.callColumn = site.column;
      r.callFile = file;
    } else {
      r.outerCalls.push_back({call.name, site.line, site.column, file});
    }
    // Going only to smaller numbers makes the loop end, as in 5, 2, 0.
    c = call.site.call < c ? call.site.call : 0;
  }
  // The same mistake again straight after itself on its line (nothing but
  // blanks between): one warning that reaches over the run.
  if (!warningRecords.empty()) {
    MWarning::Record& last = warningRecords.back();
    // lastWarningEnd keeps the exact byte where the last record ends, which the record itself has
    // only as line and column. With one-byte mistakes at 10 and 12 and a blank at 11, the first
    // ends at 11, so the second just moves its end.
    if (last.index == index && last.detail == detail && last.track == track &&
        lastWarningEnd.call == from.call && lastWarningEnd.pos <= from.pos &&
        last.file == r.file && last.endLine == r.line &&
        sourceLines.BlanksBetween(lastWarningEnd.pos, from.pos)) {
      last.endLine = r.endLine;
      last.endColumn = r.endColumn;
      lastWarningEnd = end;
      return;
    }
  }
  lastWarningEnd = end;
  addWarning(std::move(r));
}

void MML::addWarning(MWarning::Record r) { warningRecords.push_back(std::move(r)); }

// Climbs from the file to file 0, listing the nearest include line first; it relies on the chain
// of parents reaching 0.
void MML::place(MWarning::Record& r, std::size_t file, MMLSourceLines::Position at) const {
  r.line = at.line;
  r.column = at.column;
  r.file = sourceLines.FileOf(file).name;
  r.includedFrom.clear();
  for (std::size_t f = file; f != 0;) {
    const MMLSourceLines::File& included = sourceLines.FileOf(f);
    f = included.parent;
    r.includedFrom.push_back({sourceLines.FileOf(f).name, included.site.line, included.site.column});
  }
}

void MML::warningAt(std::int64_t index, const std::string& detail, std::int64_t at,
                    std::int64_t length, const std::vector<std::string>& more) {
  syncOrigins();
  const MMLOrigin from = origins.At(at);
  const MMLOrigin last = origins.At(at + std::max<std::int64_t>(length, 1) - 1);
  // If the last byte came from another call or an earlier place, the distance means nothing and
  // one byte is marked. Otherwise blanks removed in between count: origins 20 and 24 give 5.
  const std::int64_t written =
      last.call == from.call && last.pos >= from.pos ? std::int64_t{last.pos} - from.pos + 1 : 1;
  warning(index, detail, from, written, more);
}

void MML::foldWarnings(MMLOrigin from, std::int64_t length) {
  const auto end = static_cast<std::uint32_t>(
      std::min<std::int64_t>(std::numeric_limits<std::uint32_t>::max(), from.pos + length));
  std::uint32_t& span = foldSpans[from.pos];
  // The larger end wins, so folding a shorter span at the same start does not shrink the earlier
  // one.
  span = std::max(span, end);
}

void MML::foldWarningsFrom(std::uint32_t pos) { foldedFrom = std::min(foldedFrom, pos); }

// Stable, so records that compare equal keep the order they were reported in. Another record may
// be last afterwards, while lastWarningEnd is left as it was.
void MML::sortWarnings() {
  std::stable_sort(warningRecords.begin(), warningRecords.end(), MWarning::ReadBefore);
}

std::string MML::Warnings() const {
  std::string out;
  for (const MWarning::Record& r : warningRecords) {
    out += MWarning::Text(r, MWarning::Lang::Japanese) + "\n";
  }
  return out;
}

// Looks at the last span starting at or before pos; a span from 10 to 15 folds 14 but not 15.
bool MML::folded(std::uint32_t pos) const {
  auto it = foldSpans.upper_bound(pos);
  if (it == foldSpans.begin()) {
    return false;
  }
  --it;
  return pos < it->second;
}

void MML::syncOrigins() {
  // Only sizes are compared, so a pass that rewrites string must store the matching origins
  // itself, even when the length stays the same.
  if (origins.Size() != static_cast<std::int64_t>(string.size())) {
    origins = MMLOriginMap::Identity(static_cast<std::int64_t>(string.size()));
  }
}

std::string MML::RemoveWhitespace(const std::string& text) {
  MMLOriginMap unused;
  return stripWhitespace(text, MMLOriginMap::Identity(static_cast<std::int64_t>(text.size())),
                         unused);
}

std::string MML::stripWhitespace(const std::string& text, const MMLOriginMap& from,
                                 MMLOriginMap& to) {
  // Blanks, tabs, line breaks, form feeds and U+3000 wherever its three bytes
  // stand.
  std::string out;
  out.reserve(text.size());
  // Cleared before from is read, so the two maps must be different objects; removeWhitespacePass
  // therefore fills a local one.
  to = MMLOriginMap();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t runStart = i;
    while (i < n) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b == ' ' || b == '\n' || b == '\r' || b == '\t' || b == '\f') break;
      // 0xE3 also leads other characters, so all three bytes are compared. The skip below can then
      // take 3 bytes on seeing 0xE3 alone.
      if (b == 0xE3 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          static_cast<unsigned char>(text[i + 2]) == 0x80) {
        break;
      }
      ++i;
    }
    out.append(text, runStart, i - runStart);
    to.AppendFrom(from, static_cast<std::int64_t>(runStart), static_cast<std::int64_t>(i - runStart));
    if (i < n) i += static_cast<unsigned char>(text[i]) == 0xE3 ? 3 : 1;
  }
  return out;
}

void MML::removeWhitespacePass() {
  syncOrigins();
  MMLOriginMap to;
  string = stripWhitespace(string, origins, to);
  origins = std::move(to);
}

std::string MML::Remove(const std::string& text, std::int64_t start,
                        std::int64_t end) {
  const auto n = static_cast<std::int64_t>(text.size());
  // Both ends are clamped, and a reversed range removes nothing; "abcdef" with 1 and 3 gives
  // "adef".
  start = std::max<std::int64_t>(0, std::min(start, n));
  end = std::max(start, std::min(end, n));
  std::string out = text.substr(0, static_cast<std::size_t>(start));
  out.append(text, static_cast<std::size_t>(end), std::string::npos);
  return out;
}

bool MML::isWhitespace(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r' || c == U' ' ||
         c == 0x3000;
}

// Gives one piece more than there are separators: "a,,b" yields "a", "" and "b", and an empty text
// yields one empty piece.
std::vector<std::string> MML::Split(const std::string& text, char sep) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(sep, from);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

}  // namespace orvello
