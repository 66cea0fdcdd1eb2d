// A host-automatable parameter: a plain range, the normalised value the host
// sees (0 to 1), optional steps, an optional logarithmic curve, text
// conversion both ways and an optional smoother.
//
// The descriptive fields are fixed once the Builder hands the parameter out;
// only the value (and the smoother) change afterwards, both atomically, so
// the audio thread reads and writes values without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/parameter_curve.h"
#include "base/result.h"
#include "framework/param/smoother.h"

namespace tavrok::param {

// Host flags (the values of the VST3 parameter-info flags).
inline constexpr uint32_t kCanAutomate = 1;
inline constexpr uint32_t kIsList = 8;
inline constexpr uint32_t kIsProgramChange = 0x8000;
inline constexpr uint32_t kIsBypass = 0x10000;

using FormatFunc = std::function<std::string(double plain)>;
using ParseFunc = std::function<base::Result<double>(std::string_view text)>;

class Parameter {
 public:
  uint32_t id = 0;
  std::string name;
  std::string short_name;
  std::string unit;
  double min = 0.0;
  double max = 1.0;
  double default_value = 0.0;  // normalised
  int32_t step_count = 0;      // 0: continuous
  uint32_t flags = kCanAutomate;
  int32_t unit_id = 0;
  // The host's plain value is the normalised one (its conversions are the
  // identity over 0..1) while the range, steps and curve above still shape
  // the text and what the plug-in makes of the value. For parameters whose
  // description changes after a host may have cached it: the host's numbers
  // never go stale.
  bool host_plain_is_normalized = false;

  Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // [thread-safe] Lock-free and allocation-free.
  double GetNormalized() const;
  double GetPlain() const { return Denormalize(GetNormalized()); }
  // Ignores not-a-number and infinities; clamps to 0..1; retargets the smoother.
  void SetNormalized(double normalized);
  // Ignores not-a-number and infinities.
  void SetPlain(double plain);
  // Through the curve the script's parameters use too: both ends and the
  // default exact, never decreasing.
  double Normalize(double plain) const;
  double Denormalize(double normalized) const;
  base::ParameterCurve Curve() const;
  bool IsStepped() const { return step_count >= 1; }

  // [audio-thread] The smoothed plain value for the next sample, or the plain
  // value when the parameter has no smoother.
  double SmoothedValue();
  // [thread-safe] May be null.
  Smoother* GetSmoother() const { return smoother_.get(); }

  // [main-thread] Allocate.
  std::string FormatValue(double normalized) const;
  base::Result<double> ParseValue(std::string_view text) const;  // normalised

 private:
  friend class Builder;

  std::atomic<uint64_t> value_{0};  // bits of the normalised double
  // Attached before the parameter is shared and kept for its lifetime, so the
  // audio thread never races its replacement.
  std::unique_ptr<Smoother> smoother_;
  double logarithmic_factor_ = 0.0;  // 0 or less: linear
  double default_plain_ = 0.0;       // what default_value gives
  FormatFunc format_func_;
  ParseFunc parse_func_;
};

}  // namespace tavrok::param
