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

enum class Shared { Pipe, Sync, Random };
using Key = std::pair<Shared, std::int64_t>;

// The LFO form of an LFO form-and-subform event, as the channel derives it
// (the most negative value counts as the largest form).
std::int64_t lfoForm(std::int64_t form) {
  if (form == std::numeric_limits<std::int64_t>::min()) return MOscillator::kMaxForm;
  return MOscillator::Selected(std::abs(form) - 1);
}

bool noiseTimbre(std::int64_t form, std::int64_t timbre, const MOscOPM::Bank& fm) {
  return form == MOscillator::kOPM && fm.LfoWave(timbre) == fmchip::OPM::kLfoNoise;
}

// What one event makes its track share, if anything.
bool sharedBy(const MEvent& e, const MOscOPM::Bank& fm, Key& key) {
  switch (e.Status()) {
    case MEventStatus::Input:
      key = {Shared::Pipe, e.InputPipe()};
      return true;
    case MEventStatus::Output:
      key = {Shared::Pipe, e.OutputPipe()};
      return true;
    case MEventStatus::Ring:
      key = {Shared::Pipe, e.RingInput()};
      return true;
    case MEventStatus::Sync:
      key = {Shared::Sync, e.SyncPipe()};
      return true;
    case MEventStatus::HwLfo:
      key = {Shared::Random, 0};
      return MHwLfoWord::Unpack(e.HwLfoData()).wave == fmchip::OPM::kLfoNoise;
    case MEventStatus::Form:
      key = {Shared::Random, 0};
      return noiseTimbre(MOscillator::Selected(e.Form()), e.SubForm(), fm);
    case MEventStatus::LFOFMSF:
      key = {Shared::Random, 0};
      return noiseTimbre(lfoForm(e.LFOForm()), e.LFOSubForm(), fm);
    default:
      return false;
  }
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
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    std::vector<Key> uses;
    Key key;
    for (const MEvent& e : tracks[t]->events) {
      if (sharedBy(e, fm, key)) uses.push_back(key);
    }
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    for (const Key& k : uses) {
      const auto found = lastUser.find(k);
      if (found != lastUser.end()) after[t].push_back(found->second);
      lastUser[k] = t;
    }
    std::sort(after[t].begin(), after[t].end());
    after[t].erase(std::unique(after[t].begin(), after[t].end()), after[t].end());
  }
  return after;
}

}  // namespace orvello
