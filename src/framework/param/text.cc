#include "framework/param/text.h"

#include <charconv>
#include <cmath>

#include "base/format.h"
#include "framework/param/errors.h"

namespace tavrok::param {
namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letter case is folded for ASCII letters only; other bytes must match exactly.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

base::Result<double> ParseNumber(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a minus sign but no plus sign.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+') digits.remove_prefix(1);
  double parsed = 0.0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return base::Errorf("%w: %q", ErrInvalidNumber, text);
  }
  return parsed;
}

std::string FormatChoice(const std::vector<ChoiceOption>& options, double plain) {
  for (const ChoiceOption& option : options) {
    if (option.Value == plain) return option.Name;
  }
  double index = std::trunc(plain);  // not-a-number fails both comparisons
  if (index >= 0.0 && index < static_cast<double>(options.size()))
    return options[static_cast<size_t>(index)].Name;
  return "Unknown";
}

base::Result<double> ParseChoice(const std::vector<ChoiceOption>& options, std::string_view text) {
  std::string_view trimmed = trimBlanks(text);
  for (const ChoiceOption& option : options) {
    if (equalFold(text, option.Name)) return option.Value;
    for (const std::string& alias : option.Aliases) {
      if (equalFold(trimmed, alias)) return option.Value;
    }
  }
  return base::Errorf("%w: %s", ErrUnknownOption, text);
}

}  // namespace tavrok::param
