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

double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

}  // namespace

// Release and acquire (free on x86-64, one instruction on arm64): a reader
// that sees a value also sees what its writer published before it, so a
// processor can tell a value of the next configuration from one of its own.
double Parameter::GetNormalized() const {
  return std::bit_cast<double>(value_.load(std::memory_order_acquire));
}

void Parameter::SetNormalized(double normalized) {
  if (!std::isfinite(normalized)) return;
  normalized = Clamp01(normalized);
  value_.store(std::bit_cast<uint64_t>(normalized), std::memory_order_release);
  if (smoother_) smoother_->SetTarget(Denormalize(normalized));
}

void Parameter::SetPlain(double plain) {
  if (!std::isfinite(plain)) return;
  SetNormalized(Normalize(plain));
}

double Parameter::Normalize(double plain) const {
  if (std::isnan(plain)) return 0.0;
  if (IsStepped()) return Clamp01((plain - min) / static_cast<double>(step_count));
  if (max <= min) return 0.0;
  double r = Clamp01((plain - min) / (max - min));
  if (logarithmic_factor_ > kEpsilon && r > 0.0 && r < 1.0) {
    return std::log1p(r * logarithmic_factor_) / logarithmic_scale_;
  }
  return r;
}

double Parameter::Denormalize(double normalized) const {
  double x = std::isnan(normalized) ? 0.0 : Clamp01(normalized);
  if (IsStepped()) return std::round(static_cast<double>(step_count) * x) + min;
  if (logarithmic_factor_ <= 0.0) return x * (max - min) + min;
  // The curve's ends are exact, whatever rounding the inner points suffer.
  if (x == 0.0) return min;
  if (x == 1.0) return max;
  if (logarithmic_factor_ > kEpsilon) x = Clamp01(std::expm1(x * logarithmic_scale_) / logarithmic_factor_);
  return std::min(x * (max - min) + min, max);
}

double Parameter::SmoothedValue() { return smoother_ ? smoother_->Next() : GetPlain(); }

std::string Parameter::FormatValue(double normalized) const {
  double plain = Denormalize(normalized);
  if (format_func_) return format_func_(plain);
  return base::Sprintf(IsStepped() ? "%.0f" : "%.2f", plain);
}

base::Result<double> Parameter::ParseValue(std::string_view text) const {
  base::Result<double> plain = parse_func_ ? parse_func_(text) : ParseNumber(text);
  if (!plain.Ok()) return plain.error();
  return Normalize(*plain);
}

}  // namespace tavrok::param
