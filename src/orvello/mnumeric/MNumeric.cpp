// The rounding conversion of MNumeric (std::round is not constexpr).
#include "orvello/mnumeric/MNumeric.h"

#include <cmath>

namespace orvello {

std::int64_t MNumeric::RoundSat(double x) { return TruncSat(std::round(x)); }

}  // namespace orvello
