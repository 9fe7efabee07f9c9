// What the compiler tests share: events as compared, warning lines and text passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvello/mevent/MEvent.h"
#include "orvello/mml/MML.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello::testing {

// One recorded event as the tests compare it: status, operands, and the
// absolute tick that playback sees (the sum of the deltas up to it).
struct Ev {
  MEventStatus status;
  std::int64_t data0;
  std::int64_t data1;
  std::uint64_t tick;
  bool operator==(const Ev&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << static_cast<std::int64_t>(e.status) << "," << e.data0 << "," << e.data1 << "@"
            << e.tick << "}";
}

inline std::vector<Ev> eventsOf(const MTrack& t) {
  std::vector<Ev> out;
  std::uint64_t tick = 0;
  for (const MEvent& e : t.events) {
    tick += static_cast<std::uint64_t>(e.delta);
    out.push_back({e.status, e.data0, e.data1, tick});
  }
  return out;
}

inline std::vector<Ev> eventsOf(const MML& mml, std::size_t track) {
  return track < mml.tracks.size() ? eventsOf(*mml.tracks[track]) : std::vector<Ev>{};
}

// The warning line of index with detail, as the compiler writes it.
inline std::string warningLine(std::int64_t index, const std::string& detail = "") {
  std::string text = MWarning::GetString(index);
  const auto at = text.find("%s");
  if (at != std::string::npos) {
    text.replace(at, 2, detail);
  }
  return text + "\n";
}

// A text pass's case: the text, what the pass leaves of it and the warnings
// it adds.
struct TextCase {
  const char* text;
  const char* want;
  std::string warnings;
};

// Runs pass(m, text) on a fresh compiler for each case and checks the text
// and the warnings it leaves.
template <class Pass, std::size_t N>
void expectTextPass(const TextCase (&cases)[N], Pass pass) {
  for (const auto& c : cases) {
    MML m;
    pass(m, c.text);
    EXPECT_EQ(m.string, c.want) << c.text;
    EXPECT_EQ(m.Warnings(), c.warnings) << c.text;
  }
}

// Runs the include, comment, tag and macro passes, as Play does before the white
// space is removed.
inline void preprocess(MML& m, const std::string& text) {
  m.processComment(m.processIncludes(text));
  m.processTags();
  m.processMacro();
}

}  // namespace orvello::testing
