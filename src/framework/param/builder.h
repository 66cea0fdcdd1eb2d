// Validated construction of parameters. Each setter returns the builder so
// calls chain; faults are collected rather than returned, and TryBuild hands
// back the parameter together with all of them joined into one error.
//
// [main-thread] A builder belongs to one thread and builds one parameter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/param/parameter.h"

namespace tavrok::param {

struct BuildResult {
  std::shared_ptr<Parameter> param;  // present even when `error` is set
  base::Error error;
};

struct ChoiceOption {
  double value = 0.0;
  std::string name;
  std::vector<std::string> aliases;  // also accepted when parsing
};

class Builder {
 public:
  // A continuous, automatable parameter over 0..1 with default 0.
  Builder(uint32_t id, std::string name);

  Builder& ShortName(std::string short_name);
  Builder& Unit(std::string unit);
  Builder& Range(double min, double max);
  // The plain default; not-a-number and infinities are refused.
  Builder& Default(double plain);
  Builder& Steps(int32_t count);
  Builder& Flags(uint32_t flags);
  Builder& UnitID(int32_t unit_id);
  // A curve that gives the low end of the range more of the normalised
  // span; `factor` is its strength (0 or less: linear).
  Builder& Logarithmic(double factor);
  // See Parameter::host_plain_is_normalized.
  Builder& HostPlainIsNormalized();
  Builder& Format(FormatFunc format);
  Builder& Parse(ParseFunc parse);
  Builder& Smoothing(SmoothingType type, double rate, double threshold = 0.0);

  // The errors collected so far, joined; none when there are none.
  base::Error Err() const;
  BuildResult TryBuild();

 private:
  friend Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);
  base::Error Validate() const;

  std::shared_ptr<Parameter> param_;
  double raw_default_ = 0.0;
  std::vector<base::Error> errs_;
  SmoothingType smoothing_type_ = SmoothingType::kNone;
  double smoothing_rate_ = 0.0;
  double smoothing_threshold_ = 0.0;
};

inline Builder New(uint32_t id, std::string name) { return Builder(id, std::move(name)); }

// A list parameter over the options' plain values, shown by option name and
// parsed from names (ignoring letter case) and aliases.
Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);

}  // namespace tavrok::param
