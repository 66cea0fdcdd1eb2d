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

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<param::ChoiceOption> OptionsOf(const ParameterDeclaration& d) {
  std::vector<param::ChoiceOption> options;
  for (size_t i = 0; i < d.options.size(); ++i) options.push_back({static_cast<double>(i), d.options[i], {}});
  return options;
}

// Decimals that show a continuous range to about three significant digits
// of its span: none over 20..20000, one over -24..12, two over 0..1.
int DecimalsFor(const ParameterDeclaration& d) {
  if (d.steps >= 1) return 0;
  const double digits = std::floor(std::log10(d.maximum - d.minimum));
  return static_cast<int>(std::clamp(2.0 - digits, 0.0, 6.0));
}

bool SameCurve(const ParameterDeclaration& a, const ParameterDeclaration& b) {
  return a.minimum == b.minimum && a.maximum == b.maximum && a.steps == b.steps &&
         a.logarithmic == b.logarithmic && a.options == b.options;
}

}  // namespace

std::shared_ptr<param::Parameter> NewKnobSlot(size_t slot) {
  const std::shared_ptr<const param::Parameter> neutral = DescribeKnob(slot, nullptr);
  return param::New(KnobId(slot), neutral->name).ShortName(neutral->short_name).TryBuild().param;
}

std::shared_ptr<param::Parameter> NewBypass() {
  const std::vector<param::ChoiceOption> options = {{0.0, "Off", {}}, {1.0, "On", {}}};
  return param::New(kBypassId, "Bypass")
      .ShortName("Bypass")
      .Steps(1)
      .Flags(param::kCanAutomate | param::kIsBypass)
      .Format([options](double plain) { return param::FormatChoice(options, plain); })
      .Parse([options](std::string_view text) { return param::ParseChoice(options, TrimBlanks(text)); })
      .TryBuild()
      .param;
}

std::shared_ptr<const param::Parameter> DescribeKnob(size_t slot, const ParameterDeclaration* declaration) {
  const uint32_t id = KnobId(slot);
  if (declaration == nullptr) {
    // A host that reads the titles once keeps this one after a script takes
    // the slot, so it names what stays true: the script's n-th parameter.
    const std::string title = base::Sprintf("Parameter %d", static_cast<int64_t>(slot + 1));
    return param::New(id, title).ShortName(title).HostPlainIsNormalized().TryBuild().param;
  }
  const ParameterDeclaration& d = *declaration;
  if (!d.options.empty())
    return param::Choice(id, d.name, OptionsOf(d))
        .Default(d.default_value)
        .HostPlainIsNormalized()
        .TryBuild()
        .param;
  auto copy = std::make_shared<const ParameterDeclaration>(d);
  return param::New(id, d.name)
      .ShortName(d.name)
      .Unit(d.unit)
      .Range(d.minimum, d.maximum)
      .Default(d.default_value)
      .Steps(d.steps)
      .Logarithmic(d.logarithmic ? LogarithmicFactor(d.minimum, d.maximum) : 0.0)
      .HostPlainIsNormalized()
      .Format([copy](double plain) { return FormatKnob(*copy, plain); })
      .Parse([copy](std::string_view text) { return ParseKnob(*copy, text); })
      .TryBuild()
      .param;
}

std::string FormatKnob(const ParameterDeclaration& d, double plain) {
  if (!d.options.empty()) return param::FormatChoice(OptionsOf(d), plain);
  char digits[400];
  const auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, plain, std::chars_format::fixed, DecimalsFor(d));
  std::string text = ec == std::errc() ? std::string(digits, end) : base::Sprintf("%v", plain);
  // A value that rounds to zero shows no sign.
  if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  if (!d.unit.empty()) text += " " + d.unit;
  return text;
}

base::Result<double> ParseKnob(const ParameterDeclaration& d, std::string_view text) {
  std::string_view t = TrimBlanks(text);
  if (!d.options.empty()) return param::ParseChoice(OptionsOf(d), t);
  // The unit as written may carry blanks of its own ('ms '), which the blanks
  // trimmed off the text took with them: it is matched without them.
  // A text that is a number as a whole is that number, even where it ends
  // like the unit ("7.5" with the unit '5').
  const std::string_view unit = TrimBlanks(d.unit);
  if (!unit.empty() && t.size() > unit.size() && EqualFold(t.substr(t.size() - unit.size()), unit)) {
    if (base::Result<double> whole = param::ParseNumber(t); whole.Ok()) return whole;
    t = TrimBlanks(t.substr(0, t.size() - unit.size()));
  }
  return param::ParseNumber(t);
}

double CarriedKnobValue(const ParameterDeclaration* before, const ParameterDeclaration* after,
                        double normalized) {
  if (after == nullptr) return 0.0;
  const std::shared_ptr<const param::Parameter> described = DescribeKnob(0, after);
  if (before == nullptr || !EqualFold(before->name, after->name)) return described->default_value;
  if (SameCurve(*before, *after)) return normalized;
  return described->Normalize(std::clamp(before->Plain(normalized), after->minimum, after->maximum));
}

}  // namespace quirnel
