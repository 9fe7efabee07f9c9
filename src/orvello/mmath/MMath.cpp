// The C library's transcendental functions, called at run time.
#include "orvello/mmath/MMath.h"

#include <cmath>

namespace orvello {

namespace {

// The argument read back from a volatile: its value is known only at run
// time, so no compiler (nor link-time optimizer) folds the call or replaces
// the function by another.
double runtime(double x) {
  volatile double v = x;
  return v;
}

}  // namespace

double MMath::Sin(double x) { return std::sin(runtime(x)); }
double MMath::Log(double x) { return std::log(runtime(x)); }
double MMath::Log2(double x) { return std::log2(runtime(x)); }
double MMath::Log10(double x) { return std::log10(runtime(x)); }
double MMath::Exp2(double x) { return std::exp2(runtime(x)); }
double MMath::Pow(double x, double y) { return std::pow(runtime(x), runtime(y)); }

}  // namespace orvello
