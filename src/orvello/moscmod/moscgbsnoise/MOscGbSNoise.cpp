// Game Boy-style short noise: making a module.
#include "orvello/moscmod/moscgbsnoise/MOscGbSNoise.h"

namespace orvello {

std::unique_ptr<MOscGbSNoise> NewMOscGbSNoise() {
  return std::make_unique<MOscGbSNoise>();
}

}  // namespace orvello
