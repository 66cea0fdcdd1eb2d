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

double Exp(double x);
double Ln(double x);
double Log10(double x);
double Log2(double x);
double Power(double x, double y);
double Sin(double x);
double Cos(double x);
double Tan(double x);
double ArcSin(double x);
double ArcCos(double x);
double ArcTan(double x);
double ArcTan2(double y, double x);
double Sinh(double x);
double Cosh(double x);
double Tanh(double x);

namespace detail {
// a * a - b, compiled with the functions: for a = 1 + 2^-27 and b = 1 + 2^-26
// it is 0 when the product is rounded before the subtraction, as the
// functions need, and 2^-54 when the compiler fused the two.
double ProductThenDifference(double a, double b);
}  // namespace detail

// To the nearest whole number, halves to the even one, whatever the
// processor's rounding mode; the sign of a zero result is the argument's.
inline double RoundHalfEven(double x) {
  const double down = std::floor(x);
  const double rest = x - down;
  double r = down;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0)) r = down + 1.0;
  return std::copysign(r, x);
}

// What Trunc cuts off, with the sign of x also where that is zero (Frac(-3)
// is -0): x - trunc(x) is exact, and zero only for whole (or zero) x.
inline double Frac(double x) {
  const double whole = std::trunc(x);
  const double r = x - whole;
  return r == 0.0 ? std::copysign(0.0, x) : r;
}

// -1, 0 or 1; 0 for a zero of either sign and for not-a-number.
inline double Sign(double x) { return (x > 0.0 ? 1.0 : 0.0) - (x < 0.0 ? 1.0 : 0.0); }

// x held to lo..hi: lo below it, hi above it (hi wins when lo > hi).
inline double EnsureRange(double x, double lo, double hi) {
  const double r = x < lo ? lo : x;
  return r > hi ? hi : r;
}

}  // namespace quirnel::math
