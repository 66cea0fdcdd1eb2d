// The curve of a parameter: how a normalised position (0 to 1, what a host
// automates and stores) maps to the plain value the plug-in reads, and back.
// The script's view of its declared parameters and the host's view of the
// plug-in's parameters both go through this one curve, so the value a host
// shows is the value a script reads, bit for bit.
//
// Both ends are exact: position 0 gives the minimum and position 1 the
// maximum, and the maximum's position is 1. A pinned default is exact too:
// the default's own position gives the default. Between them the values
// never decrease as the position grows.
//
// [thread-safe] Plain functions of the fields; no allocation, no exception.
#pragma once

#include <cstdint>

namespace base {

struct ParameterCurve {
  double minimum = 0.0;
  double maximum = 1.0;
  // 0: continuous; else whole steps from the minimum (maximum - minimum of them).
  int32_t steps = 0;
  // 0 or less: linear; else the strength f of the continuous curve
  // minimum + (maximum - minimum) * expm1(x * log1p(f)) / f.
  double logarithmic_factor = 0.0;
  double logarithmic_scale = 1.0;  // log1p(logarithmic_factor) when it is above 0
  // The default whose position gives it exactly; set by PinDefault.
  bool pins_default = false;
  double default_plain = 0.0;
  double default_position = 0.0;

  // A continuous curve over minimum..maximum with the given strength.
  static ParameterCurve Continuous(double minimum, double maximum, double logarithmic_factor = 0.0) noexcept;
  // A curve in `steps` whole steps from `minimum`.
  static ParameterCurve Stepped(double minimum, double maximum, int32_t steps) noexcept;

  // Pins `plain` at `position` (normally Position(plain)) when it lies in
  // the range (and on a step of a stepped curve) and does not share the
  // position of an end it differs from; otherwise pins nothing.
  ParameterCurve& PinDefault(double plain, double position) noexcept;
  ParameterCurve& PinDefault(double plain) noexcept { return PinDefault(plain, Position(plain)); }

  // The plain value at `normalized`; not-a-number counts as 0 and the
  // position is clamped to 0..1.
  double Plain(double normalized) const noexcept;
  // The position of `plain`, clamped to 0..1; not-a-number gives 0, and so
  // does an empty range.
  double Position(double plain) const noexcept;

 private:
  double Unpinned(double x) const noexcept;
};

}  // namespace base
