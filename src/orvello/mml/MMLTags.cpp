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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "orvello/mml/DecimalReader.h"
#include "orvello/mml/MML.h"
#include "orvello/moscillator/MOscillator.h"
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
    "OPN",    "FMGAIN",   "USING", "WAV10",  "WAV13",   "WAV9",    "INCLUDE",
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
  std::vector<std::string> groups;    // groups[i] is capture i + 1
  std::vector<std::size_t> groupsAt;  // where each starts in the text (npos: absent)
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
      const re2::StringPiece& captured = sub[static_cast<std::size_t>(g)];
      const bool absent = captured.data() == nullptr;
      m.groups.emplace_back(absent ? std::string() : std::string(captured));
      m.groupsAt.push_back(absent ? npos : static_cast<std::size_t>(captured.data() - text.data()));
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

// A plain decimal integer (optional sign, digits, nothing else); nothing
// for any other text or one beyond 64 bits.
std::optional<std::int64_t> parseInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) {
    return std::nullopt;
  }
  // Accumulate negatively so that the most negative value is reachable.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const std::int64_t digit = c - '0';
    if (value < (kMin + digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) {
      return std::nullopt;
    }
    value = -value;
  }
  return value;
}

// A decimal floating-point number: optional sign, digits with an optional
// fraction (at least one digit), optional exponent; nothing for any other
// text or a value beyond the double range.
std::optional<double> parseReal(const std::string& text) {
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
    return std::nullopt;
  }
  const char* first = text.data();
  const bool negative = *first == '-';
  if (*first == '+' || *first == '-') {
    ++first;
  }
  double value = 0.0;
  const std::string_view unsignedText(first, static_cast<std::size_t>(text.data() + text.size() - first));
  if (!DecimalReader::Read(unsignedText, value) || !std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// One value of a tag line and where it was written (the tag's own place
// for an empty value).
struct TagValue {
  std::string value;
  MMLOrigin at;
};

// The values of tag lines as one text, joined by kTagJoin.
std::string joinTagValues(const std::vector<TagValue>& values) {
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += kTagJoin;
    joined += values[i].value;
  }
  return joined;
}

// The values of the tag lines of name, which it takes out of the text.
std::vector<TagValue> takeTagValues(MML& m, const std::string& name) {
  const RE2& re = tagValueExpression(name);
  if (!re.ok()) {
    m.log.push_back("tag expression for " + name + ": " + re.error());
    return {};
  }
  m.syncOrigins();
  const std::vector<TagMatch> matches = findAll(re, m.string);
  std::vector<TagValue> values;
  values.reserve(matches.size());
  for (const TagMatch& t : matches) {
    const std::size_t at = t.groups[1].empty() ? t.start : t.groupsAt[1];
    values.push_back({t.groups[1], m.origins.At(static_cast<std::int64_t>(at))});
  }
  removeMatches(m.string, m.origins, matches);
  return values;
}

}  // namespace

std::vector<std::string> MML::findMetaDescV(const std::string& name) {
  std::vector<std::string> values;
  for (TagValue& v : takeTagValues(*this, name)) values.push_back(std::move(v.value));
  return values;
}

std::string MML::findMetaDescN(const std::string& name) {
  return joinTagValues(takeTagValues(*this, name));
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

// One value of a definition and where it was written.
struct DefinitionValue {
  std::string text;
  MMLOrigin at;
  std::int64_t length = 1;  // input bytes, for the warning's end
};

// Finds and removes every definition line of a wave tag and returns the
// comma-separated values of each: the pieces after the tag, split at blanks,
// joined without separators and split at ",". A line with fewer than
// `needed` values is left out, one with more keeps the first ones: either
// is a warning at the tag.
struct WaveLine {
  std::vector<DefinitionValue> values;
  // The input bytes of the line, for the piece's outline.
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  const DefinitionValue& operator[](std::size_t i) const { return values[i]; }
};

std::vector<WaveLine> takeWaveLines(MML& mml, const RE2& re, const char* tag, std::size_t needed) {
  std::string& text = mml.string;
  mml.syncOrigins();
  const std::vector<TagMatch> matches = findAll(re, text);
  // Matches start at a line start and end at a line end, so removing the
  // first remaining one each time removes exactly these.
  std::vector<WaveLine> lines;
  for (const TagMatch& m : matches) {
    const std::string line = text.substr(m.start, m.end - m.start);
    // The pieces after the first blank, joined, and where each byte of that
    // stands in the line.
    std::string joined;
    std::vector<std::size_t> from;
    const std::size_t firstBlank = std::min(line.find(' '), line.size());
    for (std::size_t i = firstBlank; i < line.size(); ++i) {
      if (line[i] == ' ') continue;
      joined += line[i];
      from.push_back(i);
    }
    std::vector<DefinitionValue> values;
    std::size_t at = 0;
    for (std::string& v : MML::Split(joined, ',')) {
      const std::size_t lineAt = at < from.size() ? from[at] : line.size();
      const std::size_t lineEnd = v.empty() ? lineAt + 1 : from[at + v.size() - 1] + 1;
      const MMLOrigin o = mml.origins.At(static_cast<std::int64_t>(m.start + lineAt));
      const MMLOrigin last = mml.origins.At(static_cast<std::int64_t>(m.start + lineEnd) - 1);
      const std::int64_t length =
          last.call == o.call && last.pos >= o.pos ? std::int64_t{last.pos} - o.pos + 1 : 1;
      at += v.size() + 1;
      values.push_back({std::move(v), o, length});
    }
    if (values.size() != needed) {
      const auto tagLength = static_cast<std::int64_t>(std::min(firstBlank, line.size()));
      mml.warningAt(values.size() < needed ? MWarning::TooFewNumbers : MWarning::TooManyNumbers,
                    tag, static_cast<std::int64_t>(m.start), tagLength,
                    {std::to_string(values.size()), std::to_string(needed)});
    }
    if (values.size() < needed) {
      continue;
    }
    lines.push_back({std::move(values), mml.origins.At(static_cast<std::int64_t>(m.start)).pos,
                     mml.origins.At(static_cast<std::int64_t>(m.end) - 1).pos + 1});
  }
  removeMatches(text, mml.origins, matches);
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

  // A number of a definition or tag, written at `at`: when it does not
  // read, a warning there, and 0.
  const auto integer = [this](const std::string& text, MMLOrigin at, std::int64_t length) {
    const std::optional<std::int64_t> v = parseInteger(text);
    if (!v) warning(MWarning::UnreadNumber, text, at, length);
    return v.value_or(0);
  };
  const auto originOf = [this](std::size_t at) { return origins.At(static_cast<std::int64_t>(at)); };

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
    syncOrigins();
    const std::vector<TagMatch> matches = findAll(form.re, string);
    for (const TagMatch& m : matches) {
      const std::string name = form.tag + m.groups[0];
      const auto nameLength = static_cast<std::int64_t>(name.size());
      const std::int64_t index = integer(m.groups[0], originOf(m.groupsAt[0]),
                                         static_cast<std::int64_t>(m.groups[0].size()));
      if (index >= MOscOPM::kTimbreCount) {
        warningAt(MWarning::TimbrePastLast, name, static_cast<std::int64_t>(m.start), nameLength);
      }
      // What the definition holds against what its form takes; the
      // numbers it uses that do not read.
      const std::string& body = m.groups[1];
      const std::vector<std::string_view> numbers = MOscOPM::TimbreTokens(body);
      const std::size_t fewest = MOscOPM::FewestNumbers(form.kind);
      const std::size_t most = MOscOPM::MostNumbers(form.kind);
      const auto bodyAt = [&](std::string_view token) {
        return m.groupsAt[1] + static_cast<std::size_t>(token.data() - body.data());
      };
      if (numbers.size() < fewest) {
        warningAt(MWarning::TooFewNumbers, name, static_cast<std::int64_t>(m.start), nameLength,
                  {std::to_string(numbers.size()), std::to_string(fewest)});
      } else {
        for (std::size_t i = 0; i < std::min(numbers.size(), most); ++i) {
          if (!MOscOPM::TimbreNumber(numbers[i])) {
            warningAt(MWarning::UnreadNumber, std::string(numbers[i]),
                      static_cast<std::int64_t>(bodyAt(numbers[i])),
                      static_cast<std::int64_t>(numbers[i].size()));
          }
        }
        if (numbers.size() > most) {
          const std::size_t from = bodyAt(numbers[most]);
          warningAt(MWarning::TooManyNumbers, name, static_cast<std::int64_t>(from),
                    static_cast<std::int64_t>(bodyAt(numbers.back()) + numbers.back().size() - from),
                    {std::to_string(numbers.size()), std::to_string(most)});
        }
      }
      if (definitions.fm.Define(index, form.kind, body)) {
        definedSlots[MOscillator::kOPM].insert(index);
        slotPlaces.push_back({MOscillator::kOPM, index, originOf(m.start).pos,
                              originOf(m.end - 1).pos + 1});
      }
    }
    removeMatches(string, origins, matches);
  }

  for (const TagValue& v : takeTagValues(*this, "FMGAIN")) {
    const std::optional<double> gain = parseReal(v.value);
    if (!gain) {
      warning(MWarning::UnreadNumber, v.value, v.at, static_cast<std::int64_t>(v.value.size()));
    }
    definitions.fm.SetGain(gain.value_or(0.0) * kFmGainScale / kFmGainRange);
  }

  const std::vector<TagValue> polyValues = takeTagValues(*this, "USING\\s+POLY");
  std::string poly = joinTagValues(polyValues);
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
    polyVoice = std::clamp(integer(pieces[0], polyValues.front().at,
                                   static_cast<std::int64_t>(pieces[0].size())),
                           kMinPolyVoices, kMaxPolyVoices);
    if (std::find(pieces.begin() + 1, pieces.end(), kPolyForce) != pieces.end()) {
      polyForce = true;
    }
    if (polyVoice <= kMinPolyVoices) {
      usingPoly = false;
      polyForce = false;
    }
  }

  // Wave numbers are held to their slots; each defined slot is noted.
  const auto slot = [&](const WaveLine& line, std::int64_t last, std::int64_t form) {
    const DefinitionValue& v = line[0];
    const std::int64_t n = std::clamp<std::int64_t>(integer(v.text, v.at, v.length), 0, last);
    definedSlots[form].insert(n);
    slotPlaces.push_back({form, n, line.from, line.to});
    return n;
  };
  const auto value = [&](const DefinitionValue& v, std::int64_t last) {
    return std::clamp<std::int64_t>(integer(v.text, v.at, v.length), 0, last);
  };
  for (const auto& v : takeWaveLines(*this, gbWave, "#WAV10", 2)) {
    const std::int64_t number = slot(v, kMaxGbWave, MOscillator::kGbWave);
    const std::string wave =
        (toLowerAscii(v[1].text) + std::string(kGbWavePad)).substr(0, kGbWaveDigits);
    definitions.gbWaves.Define(number, wave);
  }
  for (const auto& v : takeWaveLines(*this, userWave, "#WAV13", 2)) {
    const std::int64_t number = slot(v, kMaxUserWave, MOscillator::kWave);
    definitions.waves.Define(number, toLowerAscii(v[1].text));
  }
  for (const auto& v : takeWaveLines(*this, dpcmWave, "#WAV9", 4)) {
    const std::int64_t number = slot(v, kMaxDpcmWave, MOscillator::kFcDpcm);
    const std::int64_t initial = value(v[1], kMaxDpcmInitial);
    const std::int64_t loop = value(v[2], kMaxDpcmLoop);
    definitions.dpcm.Define(number, initial, loop, v[3].text);
  }

  // A tag this program reads, written after blanks, is not read: its
  // characters play as commands, as they always did. One warning says why,
  // for the rest of the line.
  static const RE2 indentedTag("(?m)^(?:[ \\t]|\xE3\x80\x80)+#([A-Za-z][A-Za-z0-9_]*).*$",
                               tagOptions());
  syncOrigins();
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
  // What is left of the tag lines names no tag this program reads: one
  // warning each, for what its characters would otherwise report one by one
  // (they stay in the text and do what they always did).
  static const RE2 tagLine("(?m)^#([A-Za-z][A-Za-z0-9_]*).*$", tagOptions());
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
