// Triangle, form 2: a table module.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/moscmod/MOscTableMod.h"

namespace orvello {

// Triangle, form 2. Variants: 0 starts at +1 and falls; 1 starts at 0 and falls.
class MOscTriangle final : public MOscTableMod<MOscTriangle, 2, 14> {
 public:
  // Builds the shared tables once.
  static void Boot();
};

std::unique_ptr<MOscTriangle> NewMOscTriangle();

}  // namespace orvello
