#include "quirnel/knobs.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/format.h"
#include "framework/param/builder.h"
#include "framework/param/text.h"

namespace quirnel {
namespace {

namespace param = tavrok::param;

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

std::string_view trimBlanks(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<param::ChoiceOption> optionsOf(const parameterDeclaration& d) {
  std::vector<param::ChoiceOption> options;
  for (size_t i = 0; i < d.options.size(); ++i) options.push_back({static_cast<double>(i), d.options[i], {}});
  return options;
}

// Decimals that show a continuous range to about three significant digits
// of its span: none over 20..20000, one over -24..12, two over 0..1.
int decimalsFor(const parameterDeclaration& d) {
  if (d.steps >= 1) return 0;
  const double digits = std::floor(std::log10(d.maximum - d.minimum));
  return static_cast<int>(std::clamp(2.0 - digits, 0.0, 6.0));
}

bool sameCurve(const parameterDeclaration& a, const parameterDeclaration& b) {
  return a.minimum == b.minimum && a.maximum == b.maximum && a.steps == b.steps &&
         a.logarithmic == b.logarithmic && a.options == b.options;
}

}  // namespace

std::shared_ptr<param::Parameter> newKnobSlot(size_t slot) {
  const std::shared_ptr<const param::Parameter> neutral = describeKnob(slot, nullptr);
  return param::New(knobID(slot), neutral->Name).ShortName(neutral->ShortName).TryBuild().param;
}

std::shared_ptr<const param::Parameter> describeKnob(size_t slot, const parameterDeclaration* declaration) {
  const uint32_t id = knobID(slot);
  if (declaration == nullptr) {
    const std::string title = base::Sprintf("Unused %d", static_cast<int64_t>(slot + 1));
    return param::New(id, title).ShortName(title).TryBuild().param;
  }
  const parameterDeclaration& d = *declaration;
  if (!d.options.empty())
    return param::Choice(id, d.name, optionsOf(d)).Default(d.defaultValue).TryBuild().param;
  auto copy = std::make_shared<const parameterDeclaration>(d);
  return param::New(id, d.name)
      .ShortName(d.name)
      .Unit(d.unit)
      .Range(d.minimum, d.maximum)
      .Default(d.defaultValue)
      .Steps(d.steps)
      .Logarithmic(d.logarithmic ? logarithmicFactor(d.minimum, d.maximum) : 0.0)
      .Format([copy](double plain) { return formatKnob(*copy, plain); })
      .Parse([copy](std::string_view text) { return parseKnob(*copy, text); })
      .TryBuild()
      .param;
}

std::string formatKnob(const parameterDeclaration& d, double plain) {
  if (!d.options.empty()) return param::FormatChoice(optionsOf(d), plain);
  char digits[400];
  const auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, plain, std::chars_format::fixed, decimalsFor(d));
  std::string text = ec == std::errc() ? std::string(digits, end) : base::Sprintf("%v", plain);
  // A value that rounds to zero shows no sign.
  if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  if (!d.unit.empty()) text += " " + d.unit;
  return text;
}

base::Result<double> parseKnob(const parameterDeclaration& d, std::string_view text) {
  std::string_view t = trimBlanks(text);
  if (!d.options.empty()) return param::ParseChoice(optionsOf(d), t);
  if (!d.unit.empty() && t.size() > d.unit.size() && equalFold(t.substr(t.size() - d.unit.size()), d.unit)) {
    t = trimBlanks(t.substr(0, t.size() - d.unit.size()));
  }
  return param::ParseNumber(t);
}

double carriedKnobValue(const parameterDeclaration* before, const parameterDeclaration* after,
                        double normalized) {
  if (after == nullptr) return 0.0;
  const std::shared_ptr<const param::Parameter> described = describeKnob(0, after);
  if (before == nullptr || !equalFold(before->name, after->name)) return described->DefaultValue;
  if (sameCurve(*before, *after)) return normalized;
  return described->Normalize(std::clamp(before->plain(normalized), after->minimum, after->maximum));
}

}  // namespace quirnel
