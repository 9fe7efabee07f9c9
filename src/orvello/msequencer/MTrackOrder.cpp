// The dependency graph of a piece's music tracks, from what their events share.
#include "orvello/msequencer/MTrackOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

#include "fmchip/opm/OPM.h"
#include "orvello/ichannel/MHwLfoWord.h"
#include "orvello/mevent/MEvent.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

namespace {

// Pairing the kind with a number keeps pipe 3 and sync source 3 apart. Random use has the single
// number 0, so all tracks that draw fall into one chain.
enum class Shared { Pipe, Sync, Random };
using Key = std::pair<Shared, std::int64_t>;

// The LFO form of an LFO form-and-subform event, as the channel derives it
// (the most negative value counts as the largest form).
std::int64_t lfoForm(std::int64_t form) {
  // This value is taken out first because its absolute value does not fit in 64 bits. Otherwise
  // the sign is dropped and forms count from 1: 3 and -3 both select from 2.
  if (form == std::numeric_limits<std::int64_t>::min()) return MOscillator::kMaxForm;
  return MOscillator::Selected(std::abs(form) - 1);
}

bool noiseTimbre(std::int64_t form, std::int64_t timbre, const MOscOPM::Bank& fm) {
  return form == MOscillator::kOPM && fm.LfoWave(timbre) == fmchip::OPM::kLfoNoise;
}

// What the table says an event's operation shares; the track's own events
// share nothing.
MChannelShares sharesOf(MEventStatus status) {
  switch (status) {
// Each row of the channel table expands to one case, so an operation's sharing is changed in the
// table, not here.
#define ORVELLO_CHANNEL_OPERATION(status, number, method, shares, ...) \
  case MEventStatus::status:                                           \
    return MChannelShares::shares;
    ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION
    default:
      return MChannelShares::Nothing;
  }
}

// What one event makes its track share, if anything.
bool sharedBy(const MEvent& e, const MOscOPM::Bank& fm, Key& key) {
  switch (sharesOf(e.status)) {
    case MChannelShares::Nothing:
      return false;
    case MChannelShares::Pipe:
      key = {Shared::Pipe, e.data1};
      return true;
    case MChannelShares::SyncSource:
      key = {Shared::Sync, e.data1};
      return true;
    case MChannelShares::ToneTimbre:
      // The key is written before the timbre is tested, so it means something only when the result
      // is true.
      key = {Shared::Random, 0};
      return noiseTimbre(MOscillator::Selected(e.data0), e.data1, fm);
    case MChannelShares::LfoTimbre:
      key = {Shared::Random, 0};
      return noiseTimbre(lfoForm(e.data0), e.data1, fm);
    case MChannelShares::HwLfo:
      key = {Shared::Random, 0};
      return MHwLfoWord::Unpack(e.data0).wave == fmchip::OPM::kLfoNoise;
  }
  return false;
}

}  // namespace

bool MTrackOrder::DrawsRandom(const MTrack& track, const MOscOPM::Bank& fm) {
  Key key;
  for (const MEvent& e : track.events) {
    if (sharedBy(e, fm, key) && key.first == Shared::Random) return true;
  }
  return false;
}

std::vector<std::vector<std::size_t>> MTrackOrder::After(const std::vector<const MTrack*>& tracks,
                                                         const MOscOPM::Bank& fm) {
  std::vector<std::vector<std::size_t>> after(tracks.size());
  std::map<Key, std::size_t> lastUser;
  // Track 0 is never read and its list stays empty.
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    std::vector<Key> uses;
    Key key;
    for (const MEvent& e : tracks[t]->events) {
      if (sharedBy(e, fm, key)) uses.push_back(key);
    }
    std::sort(uses.begin(), uses.end());
    // Each key must come up once per track: at a second use, lastUser would already hold t and the
    // track would wait for itself.
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    for (const Key& k : uses) {
      const auto found = lastUser.find(k);
      // Following the last user is enough, as that one follows the user before it. If tracks 1, 2
      // and 3 use pipe 0, track 2 gets {1} and track 3 gets {2}.
      if (found != lastUser.end()) after[t].push_back(found->second);
      lastUser[k] = t;
    }
    std::sort(after[t].begin(), after[t].end());
    // Two shared things can lead to the same earlier track, which is listed once.
    after[t].erase(std::unique(after[t].begin(), after[t].end()), after[t].end());
  }
  return after;
}

}  // namespace orvello
