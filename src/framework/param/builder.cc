/*
 * Assembles a parameter step by step and checks it as a whole at the end. The constructor creates
 * the Parameter and most setters write straight into it, while the default and the smoothing
 * settings wait in the builder until TryBuild applies them. Setters record the faults they can see
 * alone; Validate adds those that depend on several settings together. TryBuild hands out the very
 * object the builder holds, so setters called afterwards would still change it.
 */
#include "framework/param/builder.h"

#include <cmath>

#include "base/format.h"
#include "framework/param/errors.h"
#include "framework/param/text.h"

namespace tavrok::param {

Builder::Builder(uint32_t id, std::string name) : param_(std::make_shared<Parameter>()) {
  param_->id = id;
  // Copied before `name` is moved from on the next line; ShortName can replace it later.
  param_->short_name = name;
  param_->name = std::move(name);
}

Builder& Builder::ShortName(std::string short_name) {
  param_->short_name = std::move(short_name);
  return *this;
}

Builder& Builder::Unit(std::string unit) {
  param_->unit = std::move(unit);
  return *this;
}

// Takes any pair; Validate compares the ends later, so Range, Steps and Default may come in any
// order.
Builder& Builder::Range(double min, double max) {
  param_->min = min;
  param_->max = max;
  return *this;
}

Builder& Builder::Default(double plain) {
  // A refused value leaves the earlier default in place, and the error surfaces in Err() and
  // TryBuild.
  if (!std::isfinite(plain)) {
    errs_.push_back(base::Errorf("default value %v: %w", plain, err_invalid_number));
    return *this;
  }
  raw_default_ = plain;
  return *this;
}

Builder& Builder::Steps(int32_t count) {
  if (count < 0) {
    errs_.push_back(base::Errorf("step count %d: %w", count, err_invalid_step_count));
    return *this;
  }
  param_->step_count = count;
  return *this;
}

Builder& Builder::Flags(uint32_t flags) {
  // Replaces the whole set, including the initial kCanAutomate, so callers must pass all wanted
  // flags combined.
  param_->flags = flags;
  return *this;
}

Builder& Builder::UnitID(int32_t unit_id) {
  param_->unit_id = unit_id;
  return *this;
}

Builder& Builder::Logarithmic(double factor) {
  if (!std::isfinite(factor)) {
    errs_.push_back(base::Errorf("logarithmic factor %v: %w", factor, err_invalid_number));
    return *this;
  }
  param_->logarithmic_factor_ = factor;
  return *this;
}

Builder& Builder::HostPlainIsNormalized() {
  param_->host_plain_is_normalized = true;
  return *this;
}

Builder& Builder::Format(FormatFunc format) {
  param_->format_func_ = std::move(format);
  return *this;
}

Builder& Builder::Parse(ParseFunc parse) {
  param_->parse_func_ = std::move(parse);
  return *this;
}

Builder& Builder::Smoothing(SmoothingType type, double rate, double threshold) {
  smoothing_type_ = type;
  smoothing_rate_ = rate;
  smoothing_threshold_ = threshold;
  return *this;
}

// Covers only faults recorded so far by the setters and Choice; those found by Validate appear in
// TryBuild's result alone.
base::Error Builder::Err() const { return base::Error::Join(errs_); }

BuildResult Builder::TryBuild() {
  Parameter& p = *param_;
  p.default_plain_ = raw_default_;
  p.default_value = p.Normalize(raw_default_);
  p.SetNormalized(p.default_value);
  // The smoother is attached after the value is set and then reset to it, so the first samples
  // hold the default instead of ramping up from 0. A repeated call keeps the existing smoother.
  if (smoothing_type_ != SmoothingType::kNone && !p.smoother_) {
    p.smoother_ = std::make_unique<Smoother>(smoothing_type_, smoothing_rate_, smoothing_threshold_);
    p.smoother_->Reset(p.GetPlain());
  }
  return BuildResult{param_, Validate()};
}

base::Error Builder::Validate() const {
  const Parameter& p = *param_;
  // Works on a copy, so calling TryBuild again does not pile up duplicates in errs_.
  std::vector<base::Error> all = errs_;
  if (p.name.empty()) all.push_back(err_missing_name);
  if (p.max <= p.min)
    all.push_back(base::Errorf("%q: min %v, max %v: %w", p.name, p.min, p.max, err_invalid_range));
  // Steps are one plain unit wide: 0..4 with 4 steps passes, 0..1 with 4 steps is reported.
  if (p.step_count > 0 && static_cast<double>(p.step_count) != p.max - p.min) {
    all.push_back(base::Errorf("%q: range %v..%v does not span %d steps: %w", p.name, p.min, p.max,
                               p.step_count, err_invalid_step_count));
  }
  if (p.logarithmic_factor_ > 0.0) {
    if (p.step_count > 0) {
      all.push_back(base::Errorf("%q: logarithmic normalization requires a continuous parameter: %w", p.name,
                                 err_invalid_step_count));
    }
    // Two finite ends can still overflow when subtracted: -1e308..1e308 spans infinity.
    if (!std::isfinite(p.max - p.min)) {
      all.push_back(base::Errorf("%q: logarithmic normalization requires a finite range span: %w", p.name,
                                 err_invalid_range));
    }
  }
  return base::Error::Join(all);
}

Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options) {
  Builder b(id, name);
  if (options.empty()) {
    // A valid stand-by range and an empty text keep the builder usable, so the range adds no
    // second fault to the missing options.
    b.Range(0.0, 1.0).Flags(kCanAutomate).Format([](double) { return std::string(); });
    b.errs_.push_back(base::Errorf("%q: %w", name, err_no_options));
    return b;
  }
  double first = options.front().value;
  // The first and last options supply the ends, so the lowest value must come first and the
  // highest last. Values 0, 1, 2 give range 0..2 with 2 steps; a single option gives equal ends,
  // which Validate reports.
  b.Range(first, options.back().value).Flags(kCanAutomate | kIsList);
  b.Steps(static_cast<int32_t>(options.size() - 1)).Default(first);
  // Both callbacks outlive this call, so they share ownership of one read-only list. `options` is
  // moved from here and must not be read below.
  auto shared = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
  b.Format([shared](double plain) { return FormatChoice(*shared, plain); });
  b.Parse([shared](std::string_view text) { return ParseChoice(*shared, text); });
  return b;
}

}  // namespace tavrok::param
