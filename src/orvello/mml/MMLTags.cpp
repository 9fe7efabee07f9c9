// The tag pass: meta tags, pragmas, and the FM timbre, FM gain, polyphony and
// wave definitions, whose lines it removes from the text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "orvello/mlog/MLog.h"
#include "orvello/mml/DecimalReader.h"
#include "orvello/mml/MML.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"
#include "orvello/moscmod/moscwave/MOscWave.h"

namespace orvello {

namespace {

constexpr std::size_t npos = std::string::npos;

// The names of the tags read here (a line that starts with "#" and another
// name is reported).
constexpr std::string_view kKnownTags[] = {
    "OCTAVE", "VELOCITY", "TITLE", "ARTIST", "COMMENT", "CODING", "PRAGMA", "OPM",
    "OPN",    "FMGAIN",   "USING", "WAV10",  "WAV13",   "WAV9",
};

// Line separator of multi-line tag values.
constexpr std::string_view kTagJoin = "\r\n";

// FM gain tags are given on a 0 ... 127 scale; the chip takes 0.5 dB steps.
constexpr double kFmGainScale = 20.0;
constexpr double kFmGainRange = 127.0;

constexpr std::int64_t kMinPolyVoices = 1;
constexpr std::int64_t kMaxPolyVoices = 64;
constexpr std::string_view kPolyForce = "force";

constexpr std::int64_t kMaxGbWave = 31;
constexpr std::int64_t kMaxUserWave = 31;
constexpr std::int64_t kMaxDpcmWave = 15;
constexpr std::int64_t kMaxDpcmInitial = 127;
constexpr std::int64_t kMaxDpcmLoop = 1;
// A Game Boy wave is 32 four-bit samples, one hexadecimal digit each.
constexpr std::size_t kGbWaveDigits = 32;
constexpr std::string_view kGbWavePad = "00000000000000000000000000000000";

RE2::Options tagOptions() {
  // Latin-1 so that "." also takes bytes that are not valid UTF-8; every
  // pattern here is ASCII, so valid UTF-8 matches the same way.
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

// The lines of a value tag, "#NAME" alone or followed by blanks and its value
// (capture 2). Every expression of this pass is compiled once per process:
// compiling them for each piece cost more than compiling a short piece.
const RE2& tagValueExpression(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const RE2>> made;
  const std::lock_guard<std::mutex> lock(mutex);
  auto& re = made[name];
  if (!re) re = std::make_unique<const RE2>("(?m)^#" + name + "(\\s*|\\s+(.*))$", tagOptions());
  return *re;
}

// A wave tag's lines: the tag, a blank, its values.
std::string waveTagPattern(const char* tag) { return std::string("(?m)^") + tag + "\\s.*$"; }

// One match of a tag expression: its byte span and its captures.
struct TagMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::string> groups;  // groups[i] is capture i + 1
};

std::vector<TagMatch> findAll(const RE2& re, const std::string& text) {
  const int groups = re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> sub(static_cast<std::size_t>(groups) + 1);
  std::vector<TagMatch> found;
  std::size_t pos = 0;
  while (pos <= text.size() &&
         re.Match(text, pos, text.size(), RE2::UNANCHORED, sub.data(), groups + 1)) {
    TagMatch m;
    m.start = static_cast<std::size_t>(sub[0].data() - text.data());
    m.end = m.start + sub[0].size();
    for (int g = 1; g <= groups; ++g) {
      m.groups.emplace_back(sub[static_cast<std::size_t>(g)].data() == nullptr
                                ? std::string()
                                : std::string(sub[static_cast<std::size_t>(g)]));
    }
    // Every tag expression starts with "#", so a match is never empty.
    pos = m.end > m.start ? m.end : m.end + 1;
    found.push_back(std::move(m));
  }
  return found;
}

// Removes the (ordered, disjoint) spans of matches from text and its map.
void removeMatches(std::string& text, MMLOriginMap& map, const std::vector<TagMatch>& matches) {
  if (matches.empty()) {
    return;
  }
  std::string out;
  out.reserve(text.size());
  MMLOriginMap outMap;
  std::size_t from = 0;
  const auto keep = [&](std::size_t to) {
    out.append(text, from, to - from);
    outMap.AppendFrom(map, static_cast<std::int64_t>(from), static_cast<std::int64_t>(to - from));
  };
  for (const TagMatch& m : matches) {
    keep(m.start);
    from = m.end;
  }
  keep(text.size());
  text = std::move(out);
  map = std::move(outMap);
}


std::string toLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

void logParseError(const std::string& where, const std::string& text, const char* kind,
                   const char* why) {
  MLog::Print(where + ": cannot read \"" + text + "\" as " + kind + ": " + why);
}

// A plain decimal integer (optional sign, digits, nothing else); anything
// else is logged and read as 0.
std::int64_t parseInteger(const std::string& text, const std::string& where) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) {
    logParseError(where, text, "an integer", "invalid syntax");
    return 0;
  }
  // Accumulate negatively so that the most negative value is reachable.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      logParseError(where, text, "an integer", "invalid syntax");
      return 0;
    }
    const std::int64_t digit = c - '0';
    if (value < (kMin + digit) / 10) {
      logParseError(where, text, "an integer", "value out of range");
      return 0;
    }
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) {
      logParseError(where, text, "an integer", "value out of range");
      return 0;
    }
    value = -value;
  }
  return value;
}

// A decimal floating-point number: optional sign, digits with an optional
// fraction (at least one digit), optional exponent. Anything else, and values
// beyond the double range, are logged and read as 0.
double parseReal(const std::string& text, const std::string& where) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  const auto digitsFrom = [&text](std::size_t& at) {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      ++at;
    }
    return at - from;
  };
  std::size_t digits = digitsFrom(i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += digitsFrom(i);
  }
  bool ok = digits > 0;
  if (ok && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      ++i;
    }
    ok = digitsFrom(i) > 0;
  }
  if (!ok || i != text.size()) {
    logParseError(where, text, "a number", "invalid syntax");
    return 0.0;
  }
  const char* first = text.data();
  const bool negative = *first == '-';
  if (*first == '+' || *first == '-') {
    ++first;
  }
  double value = 0.0;
  const std::string_view unsignedText(first, static_cast<std::size_t>(text.data() + text.size() - first));
  if (!DecimalReader::Read(unsignedText, value) || !std::isfinite(value)) {
    logParseError(where, text, "a number", "value out of range");
    return 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

std::vector<std::string> MML::findMetaDescV(const std::string& name) {
  const RE2& re = tagValueExpression(name);
  if (!re.ok()) {
    MLog::Print("tag expression for " + name + ": " + re.error());
    return {};
  }
  syncOrigins();
  const std::vector<TagMatch> matches = findAll(re, string);
  if (matches.empty()) {
    return {};
  }
  removeMatches(string, origins, matches);
  std::vector<std::string> values;
  values.reserve(matches.size());
  for (const TagMatch& m : matches) {
    values.push_back(m.groups[1]);
  }
  return values;
}

std::string MML::findMetaDescN(const std::string& name) {
  std::string joined;
  bool first = true;
  for (const std::string& v : findMetaDescV(name)) {
    if (!first) {
      joined += kTagJoin;
    }
    joined += v;
    first = false;
  }
  return joined;
}

namespace {

// Removes the first line matching re from text; true if there was one.
bool removeFirstMatch(const RE2& re, std::string& text, MMLOriginMap& map) {
  re2::StringPiece whole;
  if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, &whole, 1)) {
    return false;
  }
  TagMatch m;
  m.start = static_cast<std::size_t>(whole.data() - text.data());
  m.end = m.start + whole.size();
  removeMatches(text, map, {m});
  return true;
}

// Finds and removes every definition line of a wave tag and returns the
// comma-separated values of each: the pieces after the tag, split at blanks,
// joined without separators and split at ",". Lines with fewer than `needed`
// values are logged and left out.
std::vector<std::vector<std::string>> takeWaveLines(std::string& text, MMLOriginMap& map,
                                                    const RE2& re, const char* tag,
                                                    std::size_t needed) {
  const std::vector<TagMatch> matches = findAll(re, text);
  // Matches start at a line start and end at a line end, so removing the
  // first remaining one each time removes exactly these.
  std::vector<std::vector<std::string>> lines;
  for (const TagMatch& m : matches) {
    const std::string line = text.substr(m.start, m.end - m.start);
    const std::vector<std::string> pieces = MML::Split(line, ' ');
    std::string joined;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      joined += pieces[i];
    }
    std::vector<std::string> values = MML::Split(joined, ',');
    if (values.size() < needed) {
      MLog::Print(std::string(tag) + ": definition skipped, it needs " + std::to_string(needed) +
                  " values: " + line);
      continue;
    }
    lines.push_back(std::move(values));
  }
  removeMatches(text, map, matches);
  return lines;
}

}  // namespace

void MML::processTags() {
  // Every tag line starts with '#': a text without one has no tag, and this
  // pass leaves it as it is (the state it sets was reset before). Its
  // expressions are then never made: compiling them was the larger part of
  // starting the program on a short piece.
  if (string.find('#') == std::string::npos) {
    syncOrigins();
    return;
  }
  static const RE2 octaveReverse("(?m)^#OCTAVE\\s+REVERSE\\s*$", tagOptions());
  static const RE2 velocityReverse("(?m)^#VELOCITY\\s+REVERSE\\s*$", tagOptions());
  static const RE2 opmTimbre("(?m)^#OPM@(\\d+)[ \\t]*{([^}]*)}", tagOptions());
  static const RE2 opnTimbre("(?m)^#OPN@(\\d+)[ \\t]*{([^}]*)}", tagOptions());
  static const RE2 gbWave(waveTagPattern("#WAV10"), tagOptions());
  static const RE2 userWave(waveTagPattern("#WAV13"), tagOptions());
  static const RE2 dpcmWave(waveTagPattern("#WAV9"), tagOptions());
  syncOrigins();
  if (removeFirstMatch(octaveReverse, string, origins)) {
    relativeDir = false;
  }
  if (removeFirstMatch(velocityReverse, string, origins)) {
    velDir = false;
  }

  metaTitle = findMetaDescN("TITLE");
  metaArtist = findMetaDescN("ARTIST");
  metaComment = findMetaDescN("COMMENT");
  metaCoding = findMetaDescN("CODING");
  findMetaDescN("PRAGMA");

  struct TimbreForm {
    const RE2& re;
    std::int64_t kind;
    const char* tag;
  };
  const TimbreForm timbreForms[] = {
      {opmTimbre, MOscOPM::kTimberOPM, "#OPM@"},
      {opnTimbre, MOscOPM::kTimberOPN, "#OPN@"},
  };
  for (const TimbreForm& form : timbreForms) {
    const std::vector<TagMatch> matches = findAll(form.re, string);
    removeMatches(string, origins, matches);
    for (const TagMatch& m : matches) {
      MOscOPM::SetTimber(parseInteger(m.groups[0], form.tag), form.kind, m.groups[1]);
    }
  }

  for (const std::string& v : findMetaDescV("FMGAIN")) {
    MOscOPM::SetCommonGain(parseReal(v, "#FMGAIN") * kFmGainScale / kFmGainRange);
  }

  std::string poly = findMetaDescN("USING\\s+POLY");
  if (const auto cr = poly.find('\r'); cr != npos) {
    poly.erase(cr, 1);
  }
  if (const auto lf = poly.find('\n'); lf != npos) {
    poly[lf] = ' ';
  }
  poly = toLowerAscii(std::move(poly));
  if (!poly.empty()) {
    const std::vector<std::string> pieces = MML::Split(poly, ' ');
    usingPoly = true;
    polyVoice = std::clamp(parseInteger(pieces[0], "#USING POLY"), kMinPolyVoices,
                           kMaxPolyVoices);
    if (std::find(pieces.begin() + 1, pieces.end(), kPolyForce) != pieces.end()) {
      polyForce = true;
    }
    if (polyVoice <= kMinPolyVoices) {
      usingPoly = false;
      polyForce = false;
    }
  }

  for (const auto& v : takeWaveLines(string, origins, gbWave, "#WAV10", 2)) {
    const std::int64_t number = std::clamp<std::int64_t>(parseInteger(v[0], "#WAV10"), 0, kMaxGbWave);
    const std::string wave = (toLowerAscii(v[1]) + std::string(kGbWavePad)).substr(0, kGbWaveDigits);
    MOscGbWave::SetWave(number, wave);
  }
  for (const auto& v : takeWaveLines(string, origins, userWave, "#WAV13", 2)) {
    const std::int64_t number = std::clamp<std::int64_t>(parseInteger(v[0], "#WAV13"), 0, kMaxUserWave);
    const std::string wave = toLowerAscii(v[1]);
    MOscWave::SetWave(number, wave);
  }
  for (const auto& v : takeWaveLines(string, origins, dpcmWave, "#WAV9", 4)) {
    const std::int64_t number = std::clamp<std::int64_t>(parseInteger(v[0], "#WAV9"), 0, kMaxDpcmWave);
    const std::int64_t initial =
        std::clamp<std::int64_t>(parseInteger(v[1], "#WAV9"), 0, kMaxDpcmInitial);
    const std::int64_t loop = std::clamp<std::int64_t>(parseInteger(v[2], "#WAV9"), 0, kMaxDpcmLoop);
    MOscFcDpcm::SetWave(number, initial, loop, v[3]);
  }

  // What is left of the tag lines names no tag this program reads: one
  // warning each, for what its characters would otherwise report one by one
  // (they stay in the text and do what they always did).
  static const RE2 tagLine("(?m)^#([A-Za-z][A-Za-z0-9_]*).*$", tagOptions());
  // A tag this program reads, written after blanks, is not read: its
  // characters play as commands, as they always did. One warning says why,
  // for the rest of the line.
  static const RE2 indentedTag("(?m)^(?:[ \\t]|\xE3\x80\x80)+#([A-Za-z][A-Za-z0-9_]*).*$",
                               tagOptions());
  for (const TagMatch& m : findAll(indentedTag, string)) {
    if (std::find(std::begin(kKnownTags), std::end(kKnownTags), m.groups[0]) ==
        std::end(kKnownTags)) {
      continue;
    }
    const std::size_t hash = string.find('#', m.start);
    const MMLOrigin first = origins.At(static_cast<std::int64_t>(hash));
    const MMLOrigin last = origins.At(static_cast<std::int64_t>(m.end) - 1);
    const std::int64_t length = static_cast<std::int64_t>(last.pos) - first.pos + 1;
    warning(MWarning::TagNotAtLineStart, "#" + m.groups[0], first, length);
    foldWarnings(first, length);
  }
  for (const TagMatch& m : findAll(tagLine, string)) {
    if (std::find(std::begin(kKnownTags), std::end(kKnownTags), m.groups[0]) !=
        std::end(kKnownTags)) {
      continue;
    }
    const MMLOrigin first = origins.At(static_cast<std::int64_t>(m.start));
    const MMLOrigin last = origins.At(static_cast<std::int64_t>(m.end) - 1);
    const std::int64_t length = static_cast<std::int64_t>(last.pos) - first.pos + 1;
    warning(MWarning::UnknownTag, "#" + m.groups[0], first, length);
    foldWarnings(first, length);
  }
}

}  // namespace orvello
