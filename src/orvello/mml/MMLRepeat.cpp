// Text passes that run after white space is gone: repeats and group notes.
// Both build the rewritten text in a second buffer while they scan, so that a
// long piece with many repeats or groups costs time in proportion to its
// expanded size.
#include <cmath>
#include <limits>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello {

namespace {

constexpr std::int64_t kDefaultRepeatCount = 2;
constexpr std::int64_t kNone = -1;

// An open repeat. Its "/:" and count are kept aside rather than in the
// output, so that closing it never moves the body: a deep nest whose inner
// levels reached the expansion bound would otherwise shift megabytes once
// per level. They go back into the text only if the repeat is never closed.
struct RepeatLevel {
  std::string marker;      // "/:" and the count as written
  std::int64_t markerAt;   // in the input: where the marker starts
  std::int64_t count;
  std::int64_t bodyStart;  // in the output: where the body starts
  std::int64_t breakPos;   // in the output: the last-time break, or kNone
};

void lowerAscii(std::string& s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
}

bool isGroupNoteLetter(char32_t c) {
  return (c >= U'a' && c <= U'g') || c == U'r';
}

std::string substr(const std::string& s, std::int64_t from, std::int64_t to) {
  return s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace

void MML::processRepeat() {
  lowerAscii(string);
  syncOrigins();
  std::string out;
  out.reserve(string.size());
  MMLOriginMap outMap;
  std::vector<RepeatLevel> levels;
  std::int64_t openMarkerBytes = 0;  // the markers the text still holds
  bool bounded = false;

  begin();
  while (letter < static_cast<std::int64_t>(string.size())) {
    const std::int64_t at = letter;
    // Only "/" and ":" mean anything here: copy the run before them at once.
    const auto special = string.find_first_of("/:", static_cast<std::size_t>(at));
    if (special != static_cast<std::size_t>(at)) {
      const auto end = special == std::string::npos ? string.size() : special;
      out.append(string, static_cast<std::size_t>(at), end - static_cast<std::size_t>(at));
      outMap.AppendFrom(origins, at, static_cast<std::int64_t>(end) - at);
      letter = static_cast<std::int64_t>(end);
      continue;
    }
    const char32_t c = getCharNext();
    if (c == U'/' && getChar() == U':') {
      next();
      const std::int64_t count = getUInt(kDefaultRepeatCount);
      std::string marker = substr(string, at, letter);
      openMarkerBytes += static_cast<std::int64_t>(marker.size());
      levels.push_back({std::move(marker), at, count, static_cast<std::int64_t>(out.size()), kNone});
      continue;
    }
    if (c == U'/' && !levels.empty()) {
      // Last-time break: remembered, and the "/" itself dropped.
      levels.back().breakPos = static_cast<std::int64_t>(out.size());
      continue;
    }
    if (c == U':' && getChar() == U'/' && !levels.empty()) {
      next();
      const RepeatLevel level = std::move(levels.back());
      levels.pop_back();
      openMarkerBytes -= static_cast<std::int64_t>(level.marker.size());
      const auto bodyStart = static_cast<std::size_t>(level.bodyStart);
      const std::size_t bodySize = out.size() - bodyStart;
      const std::size_t lastSize =
          level.breakPos == kNone ? bodySize : static_cast<std::size_t>(level.breakPos) - bodyStart;
      std::int64_t count = level.count;
      // The expansion is bounded; a repeat that would grow the text past the
      // bound, and every repeat after it, is written once. The size counts
      // the markers of the enclosing repeats, as the text holds them.
      const __int128 size = static_cast<__int128>(level.bodyStart) + openMarkerBytes +
                            static_cast<__int128>(count > 0 ? count - 1 : 0) *
                                static_cast<__int128>(bodySize) +
                            static_cast<__int128>(count > 0 ? lastSize : 0);
      if (!bounded && size > expandedTextLimit) {
        bounded = true;
        log.push_back("repeats not expanded further: the text would exceed " +
                      std::to_string(expandedTextLimit) + " bytes");
      }
      if (bounded && count > 1) {
        count = 1;
      }
      if (count <= 0) {
        out.resize(bodyStart);
        outMap.Truncate(level.bodyStart);
      } else if (count == 1 || bodySize == 0) {
        // An empty body repeats to nothing, however often.
        out.resize(bodyStart + lastSize);  // in place: nothing moves
        outMap.Truncate(static_cast<std::int64_t>(bodyStart + lastSize));
      } else {
        const std::string body = out.substr(bodyStart);
        MMLOriginMap bodyMap;
        bodyMap.AppendFrom(outMap, level.bodyStart, static_cast<std::int64_t>(bodySize));
        out.resize(bodyStart);
        outMap.Truncate(level.bodyStart);
        out.reserve(bodyStart + static_cast<std::size_t>(count - 1) * bodySize + lastSize);
        for (std::int64_t i = 1; i < count; ++i) {
          out += body;
          outMap.AppendFrom(bodyMap, 0, static_cast<std::int64_t>(bodySize));
        }
        out.append(body, 0, lastSize);
        outMap.AppendFrom(bodyMap, 0, static_cast<std::int64_t>(lastSize));
      }
      continue;
    }
    out.append(string, static_cast<std::size_t>(at), static_cast<std::size_t>(letter - at));
    outMap.AppendFrom(origins, at, letter - at);
  }
  if (!levels.empty()) {
    warningAt(MWarning::UnclosedRepeat, "", levels.front().markerAt);
    // The marks stay in the text; this warning speaks for them.
    for (const RepeatLevel& level : levels) {
      foldWarnings(origins.At(level.markerAt), static_cast<std::int64_t>(level.marker.size()));
    }
    // The unclosed markers go back where they were written, in one pass.
    std::string text;
    text.reserve(out.size() + static_cast<std::size_t>(openMarkerBytes));
    MMLOriginMap textMap;
    std::size_t copied = 0;
    for (const RepeatLevel& level : levels) {
      const auto at = static_cast<std::size_t>(level.bodyStart);
      text.append(out, copied, at - copied);
      textMap.AppendFrom(outMap, static_cast<std::int64_t>(copied),
                         static_cast<std::int64_t>(at - copied));
      text += level.marker;
      textMap.AppendFrom(origins, level.markerAt, static_cast<std::int64_t>(level.marker.size()));
      copied = at;
    }
    text.append(out, copied, std::string::npos);
    textMap.AppendFrom(outMap, static_cast<std::int64_t>(copied),
                       static_cast<std::int64_t>(out.size() - copied));
    out = std::move(text);
    outMap = std::move(textMap);
  }
  string = std::move(out);
  origins = std::move(outMap);
}

void MML::processGroupNotes() {
  syncOrigins();
  std::string out;
  out.reserve(string.size());
  MMLOriginMap outMap;
  // Copies string [from, to) to out.
  const auto copy = [this, &out, &outMap](std::int64_t from, std::int64_t to) {
    out.append(string, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    outMap.AppendFrom(origins, from, to - from);
  };
  std::int64_t flushed = 0;  // input before this is already in out
  std::int64_t groupStart = kNone;
  std::int64_t count = 0;
  std::int64_t defaultLength = length;

  // Reads a length after "}" as a note does: "%"-ticks or 384 / n, dots,
  // segments joined by "&". An "&" that is not followed by a number is left
  // in the text (it slurs the group's last note, as it would a note's).
  auto readLength = [this, &defaultLength]() {
    std::int64_t total = 0;
    bool first = true;
    for (;;) {
      const std::int64_t segmentStart = letter;
      bool ticks = false;
      if (getChar() == U'%') {
        next();
        ticks = true;
      }
      std::int64_t v = getUInt(0);
      if (!first && v == 0) {
        letter = segmentStart - 1;  // back onto the "&"
        break;
      }
      if (!ticks) {
        v = v == 0 ? defaultLength : MUnits::kTicksPerWhole / v;
      }
      const std::int64_t seg = getDot(v);
      if (__builtin_add_overflow(total, seg, &total)) {
        total = std::numeric_limits<std::int64_t>::max();
      }
      first = false;
      if (getChar() != U'&') {
        break;
      }
      next();
    }
    return total;
  };

  begin();
  while (letter < static_cast<std::int64_t>(string.size())) {
    const std::int64_t at = letter;
    const char32_t c = getCharNext();
    if (isGroupNoteLetter(c)) {
      ++count;
    } else if (c == U'l') {
      defaultLength = getDot(len2tick(getUInt(0)));
    } else if (c == U'{') {
      groupStart = at;
      count = 0;
    } else if (c == U'}') {
      if (groupStart == kNone) {
        // Reported, and kept with what follows it: removing it would join its
        // neighbours into a command nobody wrote. The "}" and the length
        // after it are one mistake: what the interpreter would say of
        // their characters is folded into this warning.
        const std::int64_t after = letter;
        readLength();
        warningAt(MWarning::UnopenedGroup, "", at, letter - at);
        for (std::int64_t i = at; i < letter; ++i) foldWarnings(origins.At(i), 1);
        letter = after;
        continue;
      }
      const std::int64_t close = at;
      const std::int64_t total = readLength();
      const double per = static_cast<double>(total) / static_cast<double>(count);
      copy(flushed, groupStart);
      // The tick counts stand where the group's length was written.
      const MMLOrigin lengthOrigin = origins.At(close);
      bool pending = false;
      std::int64_t emitted = 0;
      std::int64_t d = 1;
      auto emit = [&]() {
        std::int64_t x = MNumeric::RoundSat(static_cast<double>(d) * per -
                                       static_cast<double>(emitted));
        // Compared in 128 bits: near the 64-bit range the sum overflows.
        if (static_cast<__int128>(emitted) + x > total) {
          x = total - emitted;
        }
        const std::string ticks = "%" + std::to_string(x);
        out += ticks;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
          outMap.Append(lengthOrigin, 1);
        }
        emitted += x;
        ++d;
      };
      const std::int64_t after = letter;
      letter = groupStart + 1;
      while (letter < close) {
        const std::int64_t from = letter;
        const char32_t g = getCharNext();
        if (g == U'#' || g == U'+' || g == U'-') {
          // accidentals stay with their note
        } else if (isGroupNoteLetter(g)) {
          if (pending) {
            emit();
          }
          pending = true;
        } else {
          if (pending) {
            emit();
            pending = false;
          }
        }
        copy(from, letter);
      }
      if (pending) {
        emit();
      }
      letter = after;
      flushed = after;
      groupStart = kNone;
    }
  }
  if (groupStart != kNone) {
    warningAt(MWarning::UnclosedGroup, "", groupStart);
    foldWarnings(origins.At(groupStart), 1);
  }
  copy(flushed, static_cast<std::int64_t>(string.size()));
  string = std::move(out);
  origins = std::move(outMap);
}

}  // namespace orvello
