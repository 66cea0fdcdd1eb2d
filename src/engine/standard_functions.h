// The predeclared functions of the script language that are more than one
// instruction. The elementary ones (exponential, logarithms, power,
// trigonometric and hyperbolic functions) are the project's own: they use
// only the basic IEEE operations (no fused multiply-add, no long double, no C
// library), carry their intermediate results in double-double and round once,
// so they are within one ulp of the exact result and give the same bits on
// every machine, system and compiler.
#pragma once

#include <cmath>

namespace quirnel::math {

double exp(double x);
double ln(double x);
double log10(double x);
double log2(double x);
double power(double x, double y);
double sin(double x);
double cos(double x);
double tan(double x);
double arcSin(double x);
double arcCos(double x);
double arcTan(double x);
double arcTan2(double y, double x);
double sinh(double x);
double cosh(double x);
double tanh(double x);

// To the nearest whole number, halves to the even one, whatever the
// processor's rounding mode; the sign of a zero result is the argument's.
inline double roundHalfEven(double x) {
  const double down = std::floor(x);
  const double rest = x - down;
  double r = down;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0)) r = down + 1.0;
  return std::copysign(r, x);
}

// -1, 0 or 1; 0 for a zero of either sign and for not-a-number.
inline double sign(double x) { return (x > 0.0 ? 1.0 : 0.0) - (x < 0.0 ? 1.0 : 0.0); }

// x held to lo..hi: lo below it, hi above it (hi wins when lo > hi).
inline double ensureRange(double x, double lo, double hi) {
  const double r = x < lo ? lo : x;
  return r > hi ? hi : r;
}

}  // namespace quirnel::math
