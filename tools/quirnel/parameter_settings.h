// `--set NAME=VALUE` of render and plot: a plain value for one of the
// script's declared parameters, checked against its declaration.
#pragma once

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

// NAME is a declared parameter (letter case ignored); VALUE a plain number in
// its range or, for a choice, one of its options.
base::Result<ParameterSetting> ResolveSetting(const Script& compiled, std::string_view assignment);

// Every assignment, in order; the first that fails stops.
base::Result<std::vector<ParameterSetting>> ResolveSettings(const Script& compiled,
                                                            const std::vector<std::string>& assignments);

}  // namespace quirnel::cli
