/*
 * Turns NAME=VALUE words into parameter slots with normalized positions, and such settings back
 * into readable text. ResolveSettings takes the words in order, ResolveSetting finds the
 * parameter, and PlainValue checks the value against its options, range and steps before Position
 * normalizes it. Mistakes come back as errors worded for the user, and nothing here changes the
 * script. ParseTempo stands apart and checks the --tempo value.
 */
#include "parameter_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/format.h"
#include "framework/param/text.h"
#include "quirnel/knobs.h"

namespace quirnel::cli {
namespace {

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
std::string LowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

std::vector<std::string> ParameterNames(const Script& compiled) {
  std::vector<std::string> names;
  for (const ParameterDeclaration& d : compiled.parameters) names.push_back(d.name);
  return names;
}

// The plain value `value` gives parameter `d`, or what is wrong with it.
base::Result<double> PlainValue(const ParameterDeclaration& d, std::string_view value) {
  // A name is tried before an index, so an option that is itself called "1" is found by its name.
  if (!d.options.empty()) {
    if (base::Result<double> named = ParseKnob(d, value)) return *named;
    // An option's index, as a host's plain value, is taken too.
    const base::Result<double> index = tavrok::param::ParseNumber(value);
    // With two options, 0 and 1 pass, 2 is past the end and 0.5 isn't whole. The range test is
    // negated as a whole so that NaN, which fails every comparison, is refused too.
    if (!index || !(*index >= 0 && *index < static_cast<double>(d.options.size())) ||
        *index != std::floor(*index)) {
      return base::Errorf("--set %s: %q is not one of its options: %s", d.name, value, Joined(d.options));
    }
    return *index;
  }
  const base::Result<double> number = ParseKnob(d, value);
  if (!number || !std::isfinite(*number)) {
    return base::Errorf("--set %s: %q is not a number%s", d.name, value,
                        d.unit.empty() ? std::string() : " (with or without \"" + d.unit + "\")");
  }
  const double plain = *number;
  // Both ends of the range are allowed. A value outside is refused, not clamped.
  if (!(plain >= d.minimum && plain <= d.maximum)) {
    return base::Errorf("--set %s: %v lies outside %v..%v", d.name, plain, d.minimum, d.maximum);
  }
  if (d.steps > 0 && plain != std::floor(plain)) {
    return base::Errorf("--set %s: %v is not a whole number (%s takes %v..%v in whole steps)", d.name, plain,
                        d.name, d.minimum, d.maximum);
  }
  return plain;
}

}  // namespace

base::Result<ParameterSetting> ResolveSetting(const Script& compiled, std::string_view assignment) {
  // Splits at the first "=", so the value may hold more of them. "=5" has no name and is refused,
  // while "gain=" goes on with an empty value.
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return base::Errorf("--set takes NAME=VALUE, not %q", assignment);
  }
  const std::string name = LowerCopy(assignment.substr(0, equals));
  const std::string_view value = assignment.substr(equals + 1);
  for (size_t k = 0; k < compiled.parameters.size(); ++k) {
    const ParameterDeclaration& d = compiled.parameters[k];
    if (LowerCopy(d.name) != name) continue;
    base::Result<double> plain = PlainValue(d, value);
    if (!plain) return plain.error();
    // The slot is the index in the script's parameter list, which callers use to look the
    // declaration up again.
    return ParameterSetting{k, d.Position(*plain)};
  }
  // Messages quote the name as it was typed, not the lowercase copy used for the search.
  const std::string given(assignment.substr(0, equals));
  if (compiled.parameters.empty())
    return base::Errorf("--set: the script declares no parameters (%q)", given);
  return base::Errorf("--set: the script declares no parameter %q; its parameters: %s", given,
                      Joined(ParameterNames(compiled)));
}

// Stops at the first bad word and returns no partial list. Repeated names are all kept in order,
// so the last takes effect when they are applied.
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

std::string DescribeSettings(const Script& compiled, const std::vector<ParameterSetting>& settings) {
  if (compiled.parameters.empty()) return "no parameters";
  std::string text;
  for (size_t k = 0; k < compiled.parameters.size(); ++k) {
    const ParameterDeclaration& d = compiled.parameters[k];
    // The default also goes through Position and Plain, so it is shown after the same conversion
    // as a given value.
    double normalized = d.Position(d.default_value);
    for (const ParameterSetting& s : settings) {
      if (s.slot == k) normalized = s.normalized;  // the last one wins, as on a host
    }
    text += (text.empty() ? "" : ", ") + d.name + " = " + FormatKnob(d, d.Plain(normalized));
  }
  return text;
}

std::optional<double> ParseTempo(std::string_view text) {
  double tempo = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), tempo);
  // The whole text must be a number: "120" passes, "120bpm" doesn't. 1 and 999 are allowed, and
  // the negated range test refuses NaN.
  if (ec != std::errc() || end != text.data() + text.size() || !(tempo >= 1.0 && tempo <= 999.0)) {
    return std::nullopt;
  }
  return tempo;
}

}  // namespace quirnel::cli
