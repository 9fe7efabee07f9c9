// Sawtooth, form 1: a table module.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/moscmod/MOscTableMod.h"

namespace orvello {

// Sawtooth, form 1. Variants: 0 rises from -1 to +1; 1 the same shifted by half a cycle.
class MOscSaw final : public MOscTableMod<MOscSaw, 2, 14> {
 public:
  // Builds the shared tables once.
  static void Boot();
};

std::unique_ptr<MOscSaw> NewMOscSaw();

}  // namespace orvello
