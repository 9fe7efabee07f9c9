#pragma once

namespace fmchip {

// Register-level model of the FM chip (being written).
class OPM {};

}  // namespace fmchip
