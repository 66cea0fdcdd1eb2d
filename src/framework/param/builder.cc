#include "framework/param/builder.h"

#include <cmath>

#include "base/format.h"
#include "framework/param/errors.h"
#include "framework/param/text.h"

namespace tavrok::param {

Builder::Builder(uint32_t id, std::string name) : param(std::make_shared<Parameter>()) {
  param->ID = id;
  param->ShortName = name;
  param->Name = std::move(name);
}

Builder& Builder::ShortName(std::string shortName) {
  param->ShortName = std::move(shortName);
  return *this;
}

Builder& Builder::Unit(std::string unit) {
  param->Unit = std::move(unit);
  return *this;
}

Builder& Builder::Range(double min, double max) {
  param->Min = min;
  param->Max = max;
  return *this;
}

Builder& Builder::Default(double plain) {
  if (!std::isfinite(plain)) {
    errs.push_back(base::Errorf("default value %v: %w", plain, ErrInvalidNumber));
    return *this;
  }
  rawDefault = plain;
  return *this;
}

Builder& Builder::Steps(int32_t count) {
  if (count < 0) {
    errs.push_back(base::Errorf("step count %d: %w", count, ErrInvalidStepCount));
    return *this;
  }
  param->StepCount = count;
  return *this;
}

Builder& Builder::Flags(uint32_t flags) {
  param->Flags = flags;
  return *this;
}

Builder& Builder::UnitID(int32_t unitID) {
  param->UnitID = unitID;
  return *this;
}

Builder& Builder::Logarithmic(double factor) {
  if (!std::isfinite(factor)) {
    errs.push_back(base::Errorf("logarithmic factor %v: %w", factor, ErrInvalidNumber));
    return *this;
  }
  param->logarithmicFactor = factor;
  // Makes the curve meet 0 and 1 exactly.
  param->logarithmicScale = factor > 0.0 ? std::log1p(factor) : 1.0;
  return *this;
}

Builder& Builder::Format(FormatFunc format) {
  param->formatFunc = std::move(format);
  return *this;
}

Builder& Builder::Parse(ParseFunc parse) {
  param->parseFunc = std::move(parse);
  return *this;
}

Builder& Builder::Smoothing(SmoothingType type, double rate, double threshold) {
  smoothingType = type;
  smoothingRate = rate;
  smoothingThreshold = threshold;
  return *this;
}

base::Error Builder::Err() const { return base::Error::Join(errs); }

BuildResult Builder::TryBuild() {
  Parameter& p = *param;
  p.DefaultValue = p.Normalize(rawDefault);
  p.SetNormalized(p.DefaultValue);
  if (smoothingType != SmoothingType::None && !p.smoother) {
    p.smoother = std::make_unique<Smoother>(smoothingType, smoothingRate, smoothingThreshold);
    p.smoother->Reset(p.GetPlain());
  }
  return BuildResult{param, validate()};
}

base::Error Builder::validate() const {
  const Parameter& p = *param;
  std::vector<base::Error> all = errs;
  if (p.Name.empty()) all.push_back(ErrMissingName);
  if (p.Max <= p.Min)
    all.push_back(base::Errorf("%q: min %v, max %v: %w", p.Name, p.Min, p.Max, ErrInvalidRange));
  if (p.StepCount > 0 && static_cast<double>(p.StepCount) != p.Max - p.Min) {
    all.push_back(base::Errorf("%q: range %v..%v does not span %d steps: %w", p.Name, p.Min, p.Max,
                               p.StepCount, ErrInvalidStepCount));
  }
  if (p.logarithmicFactor > 0.0) {
    if (p.StepCount > 0) {
      all.push_back(base::Errorf("%q: logarithmic normalization requires a continuous parameter: %w", p.Name,
                                 ErrInvalidStepCount));
    }
    if (!std::isfinite(p.Max - p.Min)) {
      all.push_back(base::Errorf("%q: logarithmic normalization requires a finite range span: %w", p.Name,
                                 ErrInvalidRange));
    }
  }
  return base::Error::Join(all);
}

Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options) {
  Builder b(id, name);
  if (options.empty()) {
    b.Range(0.0, 1.0).Flags(kCanAutomate).Format([](double) { return std::string(); });
    b.errs.push_back(base::Errorf("%q: %w", name, ErrNoOptions));
    return b;
  }
  double first = options.front().Value;
  b.Range(first, options.back().Value).Flags(kCanAutomate | kIsList);
  b.Steps(static_cast<int32_t>(options.size() - 1)).Default(first);
  auto shared = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
  b.Format([shared](double plain) { return FormatChoice(*shared, plain); });
  b.Parse([shared](std::string_view text) { return ParseChoice(*shared, text); });
  return b;
}

}  // namespace tavrok::param
