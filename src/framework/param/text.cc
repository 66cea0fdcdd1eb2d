#include "framework/param/text.h"

#include <cmath>
#include <limits>

#include "base/c_number.h"
#include "base/format.h"
#include "framework/param/errors.h"

namespace tavrok::param {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letter case is folded for ASCII letters only; other bytes must match exactly.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNanPayload(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

enum class NumberForm { kNone, kDecimal, kInfinity, kNaN };

// The forms a number may take after its sign: digits with an optional point
// (at least one digit) and an optional exponent with digits, or "inf",
// "infinity", "nan" or "nan(" letters, digits, underscores ")" in any letter
// case. `nonzero` tells whether a decimal has a digit other than zero
// before its exponent.
NumberForm Classify(std::string_view t, bool& nonzero) {
  nonzero = false;
  if (EqualFold(t, "inf") || EqualFold(t, "infinity")) return NumberForm::kInfinity;
  if (EqualFold(t.substr(0, 3), "nan")) {
    std::string_view rest = t.substr(3);
    if (rest.empty()) return NumberForm::kNaN;
    if (rest.front() != '(' || rest.back() != ')' || rest.size() < 2) return NumberForm::kNone;
    for (char c : rest.substr(1, rest.size() - 2)) {
      if (!IsNanPayload(c)) return NumberForm::kNone;
    }
    return NumberForm::kNaN;
  }
  size_t i = 0;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] == '.' && !point) {
      point = true;
    } else if (IsDigit(t[i])) {
      ++digits;
      nonzero = nonzero || t[i] != '0';
    } else {
      break;
    }
  }
  if (digits == 0) return NumberForm::kNone;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t start = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    if (i == start) return NumberForm::kNone;
  }
  return i == t.size() ? NumberForm::kDecimal : NumberForm::kNone;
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
  switch (Classify(digits.substr(negative ? 1 : 0), nonzero)) {
    case NumberForm::kDecimal:
      // A number too large for a double, or too small to differ from zero,
      // is refused rather than rounded to an infinity or to zero.
      ok = base::ReadCLocaleDouble(digits, parsed) && std::isfinite(parsed) && (parsed != 0.0 || !nonzero);
      break;
    case NumberForm::kInfinity:
      parsed = std::copysign(std::numeric_limits<double>::infinity(), sign);
      ok = true;
      break;
    case NumberForm::kNaN:
      parsed = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
      ok = true;
      break;
    case NumberForm::kNone: break;
  }
  if (!ok) return base::Errorf("%w: %q", err_invalid_number, text);
  return parsed;
}

std::string FormatChoice(const std::vector<ChoiceOption>& options, double plain) {
  for (const ChoiceOption& option : options) {
    if (option.value == plain) return option.name;
  }
  double index = std::trunc(plain);  // not-a-number fails both comparisons
  if (index >= 0.0 && index < static_cast<double>(options.size()))
    return options[static_cast<size_t>(index)].name;
  return "Unknown";
}

base::Result<double> ParseChoice(const std::vector<ChoiceOption>& options, std::string_view text) {
  std::string_view trimmed = TrimBlanks(text);
  for (const ChoiceOption& option : options) {
    if (EqualFold(text, option.name)) return option.value;
    for (const std::string& alias : option.aliases) {
      if (EqualFold(trimmed, alias)) return option.value;
    }
  }
  return base::Errorf("%w: %s", err_unknown_option, text);
}

}  // namespace tavrok::param
