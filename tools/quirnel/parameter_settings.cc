#include "parameter_settings.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "framework/param/text.h"

namespace quirnel::cli {
namespace {

std::string LowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

base::Result<ParameterSetting> ResolveSetting(const Script& compiled, std::string_view assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return base::Errorf("--set takes NAME=VALUE, not %q", assignment);
  }
  const std::string name = LowerCopy(assignment.substr(0, equals));
  const std::string_view value = assignment.substr(equals + 1);
  for (size_t k = 0; k < compiled.parameters.size(); ++k) {
    const ParameterDeclaration& d = compiled.parameters[k];
    if (LowerCopy(d.name) != name) continue;
    for (size_t i = 0; i < d.options.size(); ++i) {
      if (LowerCopy(d.options[i]) == LowerCopy(value))
        return ParameterSetting{k, d.Position(static_cast<double>(i))};
    }
    const base::Result<double> number = tavrok::param::ParseNumber(value);
    if (!number || !std::isfinite(*number))
      return base::Errorf("--set %s: %q is not a number", d.name, value);
    const double plain = *number;
    if (!(plain >= d.minimum && plain <= d.maximum)) {
      return base::Errorf("--set %s: %v lies outside %v..%v", d.name, plain, d.minimum, d.maximum);
    }
    return ParameterSetting{k, d.Position(plain)};
  }
  return base::Errorf("--set: the script declares no parameter %q",
                      std::string(assignment.substr(0, equals)));
}

base::Result<std::vector<ParameterSetting>> ResolveSettings(const Script& compiled,
                                                            const std::vector<std::string>& assignments) {
  std::vector<ParameterSetting> settings;
  for (const std::string& a : assignments) {
    base::Result<ParameterSetting> one = ResolveSetting(compiled, a);
    if (!one) return one.error();
    settings.push_back(*one);
  }
  return settings;
}

}  // namespace quirnel::cli
