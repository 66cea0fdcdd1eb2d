#include "base/parameter_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace base {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

}  // namespace

ParameterCurve ParameterCurve::Continuous(double minimum, double maximum,
                                          double logarithmic_factor) noexcept {
  ParameterCurve curve;
  curve.minimum = minimum;
  curve.maximum = maximum;
  curve.logarithmic_factor = logarithmic_factor;
  // Makes the curve meet 0 and 1 exactly.
  curve.logarithmic_scale = logarithmic_factor > 0.0 ? std::log1p(logarithmic_factor) : 1.0;
  return curve;
}

ParameterCurve ParameterCurve::Stepped(double minimum, double maximum, int32_t steps) noexcept {
  ParameterCurve curve;
  curve.minimum = minimum;
  curve.maximum = maximum;
  curve.steps = steps;
  return curve;
}

ParameterCurve& ParameterCurve::PinDefault(double plain, double position) noexcept {
  // The ends come first: in a range too wide for its lower digits
  // (-1e300 .. 1e100) a default may share the position of an end.
  const bool on_an_end = (position == 0.0 && plain != minimum) || (position == 1.0 && plain != maximum);
  pins_default = plain >= minimum && plain <= maximum && !on_an_end &&
                 (steps < 1 || plain - minimum == std::round(plain - minimum));
  default_plain = plain;
  default_position = position;
  return *this;
}

double ParameterCurve::Position(double plain) const noexcept {
  if (std::isnan(plain)) return 0.0;
  if (steps >= 1) return Clamp01((plain - minimum) / static_cast<double>(steps));
  if (maximum <= minimum) return 0.0;
  const double r = Clamp01((plain - minimum) / (maximum - minimum));
  if (logarithmic_factor > kEpsilon && r > 0.0 && r < 1.0) {
    return std::log1p(r * logarithmic_factor) / logarithmic_scale;
  }
  return r;
}

// The curve's own arithmetic; only the top end is pinned here, the bottom
// one comes out exact by itself (0 * span + minimum).
double ParameterCurve::Unpinned(double x) const noexcept {
  // The rounding of span * x + minimum may step past the maximum just below
  // the top (for -0.1 .. 0.2 the top itself came to 0.20000000000000004) or
  // stop short of it (0.09999999999999998 for -0.7 .. 0.1).
  if (x == 1.0) return maximum;
  if (steps >= 1) return std::round(static_cast<double>(steps) * x) + minimum;
  if (logarithmic_factor > 0.0 && x == 0.0) return minimum;
  if (logarithmic_factor > kEpsilon) x = Clamp01(std::expm1(x * logarithmic_scale) / logarithmic_factor);
  return std::min(x * (maximum - minimum) + minimum, maximum);
}

double ParameterCurve::Plain(double normalized) const noexcept {
  if (pins_default && normalized == default_position) return default_plain;
  const double x = std::isnan(normalized) ? 0.0 : Clamp01(normalized);
  const double plain = Unpinned(x);
  if (!pins_default) return plain;
  // The pinned default may lie an ulp off the curve; its neighbours keep to
  // its side so that the values still never decrease.
  return x < default_position ? std::min(plain, default_plain) : std::max(plain, default_plain);
}

}  // namespace base
