// Prints every table entry and conversion result that the C library's transcendentals decide.
//
// One line per entry, "TABLE INDEX VALUE", doubles with 17 significant
// digits (exact). Two builds, or two C libraries, agree on every such value
// when their outputs are the same; tests/orvello/mmath/compare-tables lists
// where they are not.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "fmchip/channel4/Channel4.h"
#include "fmchip/fm/FM.h"
#include "fmchip/operator/Operator.h"
#include "fmchip/opm/OPM.h"
#include "orvello/mchannel/MChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfrequency/MFrequency.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscsine/MOscSine.h"
#include "orvello/session/LevelMeter.h"

namespace {

void real(const std::string& table, std::int64_t index, double v) {
  std::printf("%s %" PRId64 " %.17g\n", table.c_str(), index, v);
}

void integer(const std::string& table, std::int64_t index, std::int64_t v) {
  std::printf("%s %" PRId64 " %" PRId64 "\n", table.c_str(), index, v);
}

void keyCode(const std::string& table, std::int64_t index, double f) {
  const orvello::MOscOPM::KeyCode k = orvello::MOscOPM::KeyCodeOf(f);
  std::printf("%s %" PRId64 " %" PRId64 ":%" PRId64 "\n", table.c_str(), index, k.code, k.fraction);
}

}  // namespace

int main() {
  using namespace orvello;
  for (std::int64_t i = 0; i < MFrequency::kTableSize; ++i) {
    real("frequency", i, MFrequency::Frequency(i));
  }
  // The other two sine forms are the first's positive part and magnitude.
  for (std::int64_t i = 0; i < MOscSine::kTableSize; ++i) {
    real("sine", i, MOscSine::TableEntry(0, i));
  }
  // Row 0 of the level and volume tables is linear.
  for (std::int64_t m = 1; m < MChannel::levelRows; ++m) {
    for (std::int64_t l = 0; l < MChannel::levelLength; ++l) {
      real("level" + std::to_string(m), l, MChannel::Level(m, l));
    }
  }
  for (std::int64_t m = 1; m < MEnvelope::volumeModes; ++m) {
    for (std::int64_t i = 0; i < MEnvelope::volumeLength; ++i) {
      real("volume" + std::to_string(m), i, MEnvelope::VolumeTable()[m][i]);
    }
  }

  // The FM chip: a voice boots its tables and gives a chip for the gain.
  const MOscOPM::Bank bank;
  MOscDraws draws;
  MOscOPM voice(bank, draws);
  // Past the first halving the attenuation table only halves these.
  for (std::int64_t i = 0; i < 512; ++i) {
    integer("fm-attenuation", i, fmchip::Operator::linTable[i]);
  }
  for (std::int64_t i = 0; i < fmchip::Operator::kSineTableSize; ++i) {
    integer("fm-sine", i, fmchip::Operator::sineTable[i]);
  }
  for (std::int64_t t = 0; t < fmchip::FM::kTypes; ++t) {
    for (std::int64_t d = 0; d < fmchip::FM::kDepths; ++d) {
      for (std::int64_t k = 0; k < fmchip::FM::kLevels; ++k) {
        integer("fm-lfo-pm" + std::to_string(t) + std::to_string(d), k, fmchip::FM::LfoPm(t, d, k));
      }
    }
  }
  for (std::int64_t i = 0; i < 64; ++i) {
    integer("fm-key-fraction", i, fmchip::Channel4::keyFractionTable()[i]);
  }
  for (std::int64_t db = -191; db <= 20; ++db) {
    voice.Fm()->SetVolume(db);
    integer("fm-gain", db, voice.Fm()->fmvolume);
  }
  // The voice plays the frequency table's entries, and their whole hertz
  // where the channel truncates them.
  for (std::int64_t i = 0; i < MFrequency::kTableSize; ++i) {
    keyCode("fm-key-code", i, MFrequency::Frequency(i));
    keyCode("fm-key-code-whole", i, std::trunc(MFrequency::Frequency(i)));
  }

  // The peak line's decibels, for every peak a sample can have.
  for (std::int64_t p = 1; p <= 32768; ++p) {
    std::printf("dbfs %" PRId64 " %s\n", p, LevelMeter::Dbfs(p).c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
