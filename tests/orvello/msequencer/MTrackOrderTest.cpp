// Which tracks must render after which, from what their events share.
#include "orvello/msequencer/MTrackOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {
namespace {

using After = std::vector<std::vector<std::size_t>>;

// Gives one list per track, the conductor at 0 included, so three tracks of text make four lists;
// list i names the tracks that i must follow.
After order(const std::string& text) {
  MML mml;
  mml.compile(text);
  std::vector<const MTrack*> tracks;
  for (const auto& t : mml.tracks) tracks.push_back(t.get());
  // The raw pointers hold because mml owns the tracks until the return. The FM definitions are
  // needed as @14-5 gets its noise LFO from the timbre.
  return MTrackOrder::After(tracks, mml.definitions.fm);
}

// A timbre whose LFO waveform (the 48th value) is the noise.
const std::string kNoiseTimbre =
    "#OPM@5{4 5 31 5 0 0 0 23 1 1 3 0 0 20 10 3 7 8 0 1 1 3 0 0 "
    "31 3 0 0 0 25 1 1 7 0 0 31 12 3 7 10 2 1 1 7 0 0 15 3 200 60 40 3 2 0 0}\n";

TEST(MTrackOrder, TracksFollowTheLastEarlierTrackSharingWithThem) {
  const struct {
    const char* name;
    std::string text;
    // Only the nearest sharer is listed: with writer 1 and readers 3 and 4 on one pipe, 4 expects
    // {3} and comes after 1 through it.
    After after;
  } cases[] = {
      {"unrelated tracks", "c; d; e", {{}, {}, {}, {}}},
      {"a pipe: writer, reader, a second reader",
       "@o1,2 c; d; @i3,2 c; @r2,2 c", {{}, {}, {}, {1}, {3}}},
      {"different pipes and a sync source apart from pipe 1",
       "@o1,1 c; @o1,2 c; @i3,1 c; @s1,1 c; @s2,1 c", {{}, {}, {}, {1}, {}, {4}}},
      {"a track on two pipes joins both chains",
       "@o1,1 c; @o1,2 c; @i3,1 @r2,2 c", {{}, {}, {}, {1, 2}}},
      {"the FM noise LFO by @mh, by timbre, and as the LFO's own form",
       kNoiseTimbre + "@14 @mh3,100,10,10,1,1 c; @14 @mh2,100,10,10,1,1 c; @14-5 c; @1 @l10,20,14-5 c",
       {{}, {}, {}, {1}, {3}}},
      {"FM voices without the noise LFO", kNoiseTimbre + "@14 c; @14-4 c; @1-5 c; @1 @l10,20,13-5 c", {{}, {}, {}, {}, {}}},
  };
  // Comparing whole lists also catches a needless dependency, not just a lacking one.
  for (const auto& c : cases) EXPECT_EQ(order(c.text), c.after) << c.name;
}

}  // namespace
}  // namespace orvello
