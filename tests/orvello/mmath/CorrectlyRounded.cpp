// The C library's transcendental functions correctly rounded (MPFR), preloaded in place of its own.
//
// Run a program with LD_PRELOAD naming this library and every call of sin,
// log, log2, log10, exp2 and pow it makes (MMath's among them) gives the
// double nearest the exact value: what a correctly rounded C library gives.
#include <mpfr.h>

namespace {

// Doubles: 53 bits, subnormals down to 2^-1074, overflow past 2^1024.
struct DoubleRange {
  DoubleRange() {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
  }
};
const DoubleRange doubleRange;

class Real {
 public:
  explicit Real(double x = 0.0) {
    mpfr_init2(v, 53);
    mpfr_set_d(v, x, MPFR_RNDN);
  }
  ~Real() { mpfr_clear(v); }
  Real(const Real&) = delete;
  Real& operator=(const Real&) = delete;
  mpfr_t v;
};

// f's result rounded to the nearest double; the rounding direction of the
// first rounding lets the subnormal one round once, not twice.
double nearest(Real& r, int ternary) {
  ternary = mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
  return mpfr_get_d(r.v, MPFR_RNDN);
}

double rounded(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
  Real a(x);
  Real r;
  return nearest(r, f(r.v, a.v, MPFR_RNDN));
}

}  // namespace

extern "C" {

double sin(double x) { return rounded(mpfr_sin, x); }
double log(double x) { return rounded(mpfr_log, x); }
double log2(double x) { return rounded(mpfr_log2, x); }
double log10(double x) { return rounded(mpfr_log10, x); }
double exp2(double x) { return rounded(mpfr_exp2, x); }
double pow(double x, double y) {
  Real a(x);
  Real b(y);
  Real r;
  return nearest(r, mpfr_pow(r.v, a.v, b.v, MPFR_RNDN));
}

}  // extern "C"
