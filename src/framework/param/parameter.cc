#include "framework/param/parameter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "framework/param/text.h"

namespace tavrok::param {

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the audio thread reads values without locks");

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

}  // namespace

double Parameter::GetNormalized() const {
  return std::bit_cast<double>(value.load(std::memory_order_relaxed));
}

void Parameter::SetNormalized(double normalized) {
  if (!std::isfinite(normalized)) return;
  normalized = clamp01(normalized);
  value.store(std::bit_cast<uint64_t>(normalized), std::memory_order_relaxed);
  if (smoother) smoother->SetTarget(Denormalize(normalized));
}

void Parameter::SetPlain(double plain) {
  if (!std::isfinite(plain)) return;
  SetNormalized(Normalize(plain));
}

double Parameter::Normalize(double plain) const {
  if (std::isnan(plain)) return 0.0;
  if (IsStepped()) return clamp01((plain - Min) / static_cast<double>(StepCount));
  if (Max <= Min) return 0.0;
  double r = clamp01((plain - Min) / (Max - Min));
  if (logarithmicFactor > kEpsilon && r > 0.0 && r < 1.0) {
    return std::log1p(r * logarithmicFactor) / logarithmicScale;
  }
  return r;
}

double Parameter::Denormalize(double normalized) const {
  double x = std::isnan(normalized) ? 0.0 : clamp01(normalized);
  if (IsStepped()) return std::round(static_cast<double>(StepCount) * x) + Min;
  if (logarithmicFactor <= 0.0) return x * (Max - Min) + Min;
  // The curve's ends are exact, whatever rounding the inner points suffer.
  if (x == 0.0) return Min;
  if (x == 1.0) return Max;
  if (logarithmicFactor > kEpsilon) x = clamp01(std::expm1(x * logarithmicScale) / logarithmicFactor);
  return std::min(x * (Max - Min) + Min, Max);
}

double Parameter::SmoothedValue() { return smoother ? smoother->Next() : GetPlain(); }

std::string Parameter::FormatValue(double normalized) const {
  double plain = Denormalize(normalized);
  if (formatFunc) return formatFunc(plain);
  return base::Sprintf(IsStepped() ? "%.0f" : "%.2f", plain);
}

base::Result<double> Parameter::ParseValue(std::string_view text) const {
  base::Result<double> plain = parseFunc ? parseFunc(text) : ParseNumber(text);
  if (!plain.Ok()) return plain.error();
  return Normalize(*plain);
}

}  // namespace tavrok::param
