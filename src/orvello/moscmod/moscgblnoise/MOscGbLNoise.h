// Game Boy-style long noise, form 11.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/moscmod/MOscGbNoise.h"

namespace orvello {

// Game Boy-style long noise, form 11: a 32767-entry table of a 15-bit feedback
// register, read at a rate set by a divisor index; entries skipped within a
// frame are averaged into the next frame's sample.
class MOscGbLNoise final : public MOscGbNoise<32767, 14, 13> {};
static_assert(MOscGbLNoise::kPeriod == 134213631);  // 0x7FFEFFF

std::unique_ptr<MOscGbLNoise> NewMOscGbLNoise();

}  // namespace orvello
