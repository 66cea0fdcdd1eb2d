#include "framework/param/text.h"

#include <cmath>
#include <limits>

#include "base/c_number.h"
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNaNPayload(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

enum class numberForm { kNone, kDecimal, kInfinity, kNaN };

// The forms a number may take after its sign: digits with an optional point
// (at least one digit) and an optional exponent with digits, or "inf",
// "infinity", "nan" or "nan(" letters, digits, underscores ")" in any letter
// case. `nonzero` tells whether a decimal has a digit other than zero
// before its exponent.
numberForm classify(std::string_view t, bool& nonzero) {
  nonzero = false;
  if (equalFold(t, "inf") || equalFold(t, "infinity")) return numberForm::kInfinity;
  if (equalFold(t.substr(0, 3), "nan")) {
    std::string_view rest = t.substr(3);
    if (rest.empty()) return numberForm::kNaN;
    if (rest.front() != '(' || rest.back() != ')' || rest.size() < 2) return numberForm::kNone;
    for (char c : rest.substr(1, rest.size() - 2)) {
      if (!isNaNPayload(c)) return numberForm::kNone;
    }
    return numberForm::kNaN;
  }
  size_t i = 0;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] == '.' && !point) {
      point = true;
    } else if (isDigit(t[i])) {
      ++digits;
      nonzero = nonzero || t[i] != '0';
    } else {
      break;
    }
  }
  if (digits == 0) return numberForm::kNone;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    if (i == start) return numberForm::kNone;
  }
  return i == t.size() ? numberForm::kDecimal : numberForm::kNone;
}

}  // namespace

base::Result<double> ParseNumber(std::string_view text) {
  std::string_view digits = text;
  // A plus sign is taken in front of anything but another sign.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+') digits.remove_prefix(1);
  const bool negative = !digits.empty() && digits.front() == '-';
  const double sign = negative ? -1.0 : 1.0;
  bool nonzero = false;
  double parsed = 0.0;
  bool ok = false;
  switch (classify(digits.substr(negative ? 1 : 0), nonzero)) {
    case numberForm::kDecimal:
      // A number too large for a double, or too small to differ from zero,
      // is refused rather than rounded to an infinity or to zero.
      ok = base::ReadCLocaleDouble(digits, parsed) && std::isfinite(parsed) && (parsed != 0.0 || !nonzero);
      break;
    case numberForm::kInfinity:
      parsed = std::copysign(std::numeric_limits<double>::infinity(), sign);
      ok = true;
      break;
    case numberForm::kNaN:
      parsed = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
      ok = true;
      break;
    case numberForm::kNone: break;
  }
  if (!ok) return base::Errorf("%w: %q", ErrInvalidNumber, text);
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
