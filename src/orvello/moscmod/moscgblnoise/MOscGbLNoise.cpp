// Game Boy-style long noise: making a module.
#include "orvello/moscmod/moscgblnoise/MOscGbLNoise.h"

namespace orvello {

std::unique_ptr<MOscGbLNoise> NewMOscGbLNoise() {
  return std::make_unique<MOscGbLNoise>();
}

}  // namespace orvello
