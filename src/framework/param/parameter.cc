#include "framework/param/parameter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/format.h"
#include "framework/param/text.h"

namespace tavrok::param {

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the audio thread reads values without locks");

namespace {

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

base::ParameterCurve Parameter::Curve() const {
  base::ParameterCurve curve = IsStepped() ? base::ParameterCurve::Stepped(min, max, step_count)
                                           : base::ParameterCurve::Continuous(min, max, logarithmic_factor_);
  return curve.PinDefault(default_plain_, default_value);
}

double Parameter::Normalize(double plain) const { return Curve().Position(plain); }

double Parameter::Denormalize(double normalized) const { return Curve().Plain(normalized); }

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
