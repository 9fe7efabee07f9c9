// Which tracks a mix holds.
#include "orvello/session/TrackMix.h"

#include <algorithm>

namespace orvello {

namespace {
// Mixed tests every track number against both lists to build a table indexed by track, and Stray
// checks a list's numbers against the piece's range. Mixed itself ignores numbers outside that
// range.
bool Names(const std::vector<int>& numbers, std::int64_t track) {
  return std::find(numbers.begin(), numbers.end(), track) != numbers.end();
}
}  // namespace

std::vector<bool> TrackMix::Mixed(std::int64_t musicTracks, const std::vector<int>& solo,
                                  const std::vector<int>& mute) {
  // One entry more than there are tracks, so track numbers index directly; a negative count still
  // leaves entry 0.
  std::vector<bool> mixed(static_cast<std::size_t>(std::max<std::int64_t>(musicTracks, 0) + 1),
                          false);
  for (std::int64_t t = 1; t <= musicTracks; ++t) {
    // Mute wins over solo: of 4 tracks, solo {2, 3} with mute {3} leaves only track 2.
    mixed[static_cast<std::size_t>(t)] = (solo.empty() || Names(solo, t)) && !Names(mute, t);
  }
  return mixed;
}

std::optional<std::string> TrackMix::Stray(std::int64_t musicTracks,
                                           const std::vector<int>& numbers) {
  for (const int n : numbers) {
    if (n < 1) return "track " + std::to_string(n) + " is not a music track (they count from 1)";
    if (n > musicTracks) {
      return "track " + std::to_string(n) + " is past the last track (the piece has " +
             std::to_string(musicTracks) + ")";
    }
  }
  return std::nullopt;
}

}  // namespace orvello
