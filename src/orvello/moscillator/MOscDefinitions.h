// What a piece defines that its voices play: FM timbres and gain, and the wave memories.
#pragma once

#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscwave/MOscWave.h"

namespace orvello {

// What a piece defines that its voices play, as the compiler reads it from
// the piece's tags; a fresh value holds the built-in entries only. The
// voices of a render read it and never change it.
struct MOscDefinitions {
  MOscOPM::Bank fm;             // form 14: timbres and the common gain
  MOscFcDpcm::Memory dpcm;      // form 9
  MOscGbWave::Memory gbWaves;   // form 10
  MOscWave::Memory waves;       // form 13
};

}  // namespace orvello
