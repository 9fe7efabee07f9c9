// The C library's transcendental functions, as every table and conversion of the engine calls them.
#pragma once

namespace orvello {

// Each function calls the C library's function of its name, at run time, in
// every build. A compiler may neither evaluate a call while compiling (g++
// does, correctly rounded, where the C library may give the other neighbour)
// nor put another function in its place (clang calls exp2 for pow(2, x)):
// either would let the compiler decide a table entry, and so a sample. Powers
// of two call Exp2, the function clang's builds always called for them.
class MMath {
 public:
  static double Sin(double x);
  static double Log(double x);
  static double Log2(double x);
  static double Log10(double x);
  static double Exp2(double x);
  static double Pow(double x, double y);
};

}  // namespace orvello
