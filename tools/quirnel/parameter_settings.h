// `--set NAME=VALUE` of eval, render and plot: a value for one of the
// script's declared parameters, read as a host reads a typed value and
// checked against the declaration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/script.h"

namespace quirnel::cli {

struct ParameterSetting {
  size_t slot = 0;          // the parameter's index, which is its slot
  double normalized = 0.0;  // the value as the host sends it
};

// NAME is a declared parameter (letter case ignored). VALUE is a number in
// its range, with or without the unit ("-12dB", "-12 dB", "50%"), or for a
// choice one of its options by name (or its index). A whole-number or
// choice parameter refuses a fractional value; a wrong name lists the
// script's parameters, a wrong option the choice's options.
base::Result<ParameterSetting> ResolveSetting(const Script& compiled, std::string_view assignment);

// Every assignment, in order; the first that fails stops.
base::Result<std::vector<ParameterSetting>> ResolveSettings(const Script& compiled,
                                                            const std::vector<std::string>& assignments);

// The value of every declared parameter after `settings` (the default for
// the others), as the host shows them: "Gain = -6.0 dB, Shape = Square";
// "no parameters" for a script without.
std::string DescribeSettings(const Script& compiled, const std::vector<ParameterSetting>& settings);

// `--tempo BPM`: beats per minute from 1 to 999, or nothing.
std::optional<double> ParseTempo(std::string_view text);

}  // namespace quirnel::cli
