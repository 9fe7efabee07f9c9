// Game Boy-style short noise, form 12.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/moscmod/MOscGbNoise.h"

namespace orvello {

// Game Boy-style short noise, form 12: the 127-entry table of a 7-bit
// feedback register; otherwise as the long noise.
class MOscGbSNoise final : public MOscGbNoise<127, 6, 5> {};
static_assert(MOscGbSNoise::kPeriod == 520191);  // 0x7EFFF

std::unique_ptr<MOscGbSNoise> NewMOscGbSNoise();

}  // namespace orvello
