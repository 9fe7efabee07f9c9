// Sine, form 0: a table module.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/moscmod/MOscTableMod.h"

namespace orvello {

// Sine, form 0. Variants: 0 sine, 1 half-wave rectified, 2 full-wave rectified.
class MOscSine final : public MOscTableMod<MOscSine, 3, 14> {
 public:
  // Builds the shared tables once.
  static void Boot();
};

std::unique_ptr<MOscSine> NewMOscSine();

}  // namespace orvello
