// Famicom-style 4-bit stepped triangle, form 6: a table module.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/moscmod/MOscTableMod.h"

namespace orvello {

// Famicom-style 4-bit stepped triangle, form 6: two 32-step variants.
class MOscFcTri final : public MOscTableMod<MOscFcTri, 2, 25> {
 public:
  // Builds the shared tables once.
  static void Boot();
};

std::unique_ptr<MOscFcTri> NewMOscFcTri();

}  // namespace orvello
