/*
 * Expands printf-like formats over a list of typed arguments, and quotes text and prints doubles
 * for that purpose. Format walks the string, ParseDirective reads what follows each percent sign,
 * and AppendArg renders the next argument by verb and kind. The plain and the error-building entry
 * points share this walk; the latter also collects the errors given to the w verb as causes.
 * Mismatched verbs and arguments leave a visible marker in the text instead of failing.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace base {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Writes exactly the given number of digits, highest first; bits above them are dropped, so
// callers choose a count that holds the value.
void AppendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(value >> shift) & 0xF];
}

// Code points that are shown as escapes even though they are valid: controls,
// separators other than the ASCII space, format characters, surrogates,
// private use and non-characters.
bool IsPrintable(uint32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c < 0x7F) return true;
  if (c <= 0xA0 || c == 0xAD) return false;
  if (c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F)) return false;
  if ((c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF) return false;
  if ((c >= 0xD800 && c <= 0xF8FF) || (c >= 0xFFF9 && c <= 0xFFFB)) return false;
  // The mask catches the last two code points of every plane, such as 0x1FFFE and 0x1FFFF.
  if ((c & 0xFFFE) == 0xFFFE || c >= 0xF0000) return false;
  return c <= 0x10FFFF;
}

// False means nothing was written, so the caller goes on to a numeric escape.
bool AppendControlEscape(std::string& out, uint32_t c) {
  switch (c) {
    case '\a': out += "\\a"; return true;
    case '\b': out += "\\b"; return true;
    case '\f': out += "\\f"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    case '\v': out += "\\v"; return true;
    default: return false;
  }
}

// The quote and the backslash are tested first because both are printable and would otherwise go
// out bare. Only the quote in use is escaped: a single quote inside double quotes stays as it is.
void AppendEscapedCodePoint(std::string& out, uint32_t c, char quote) {
  if (c == static_cast<uint32_t>(quote) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (IsPrintable(c)) {
    AppendUtf8(out, c);
  } else if (AppendControlEscape(out, c)) {
  } else if (c < 0x80) {
    out += "\\x";
    AppendHex(out, c, 2);
  } else if (c <= 0xFFFF) {
    out += "\\u";
    AppendHex(out, c, 4);
  } else {
    out += "\\U";
    AppendHex(out, c, 8);
  }
}

// Parses the optional flags, width and precision between '%' and the verb.
struct Directive {
  bool zero_pad = false;
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// Takes the index just after the percent sign and returns the one after the verb. In "%08.3f" the
// first 0 sets the flag, 8 the width and 3 the precision. A format that ends early leaves the verb
// at 0.
size_t ParseDirective(std::string_view format, size_t i, Directive& directive) {
  if (i < format.size() && format[i] == '0') {
    directive.zero_pad = true;
    ++i;
  }
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    // The -1 for an absent width must not enter the sum, so the first digit starts from 0: "12"
    // gives 1, then 12.
    directive.width = (directive.width < 0 ? 0 : directive.width * 10) + (format[i] - '0');
    ++i;
  }
  if (i < format.size() && format[i] == '.') {
    directive.precision = 0;
    ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      directive.precision = directive.precision * 10 + (format[i] - '0');
      ++i;
    }
  }
  if (i < format.size()) directive.verb = format[i++];
  return i;
}

// Pads on the left only and never cuts. The width counts bytes, so a multi-byte UTF-8 character
// uses up more than one column.
void Pad(std::string& out, std::string text, const Directive& directive) {
  if (directive.width > 0 && static_cast<int>(text.size()) < directive.width) {
    text.insert(0, static_cast<size_t>(directive.width) - text.size(), directive.zero_pad ? '0' : ' ');
  }
  out += text;
}

std::string FormatFixed(double value, int precision) {
  // The largest double has 309 integer digits, which fits with the default six decimals; a result
  // beyond 511 characters is cut by snprintf.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
  return buffer;
}

void AppendArg(std::string& out, const Directive& directive, const FormatArg& arg) {
  using Kind = FormatArg::Kind;
  switch (directive.verb) {
    case 'd':
      if (arg.kind() == Kind::kUint) {
        Pad(out, std::to_string(arg.AsUint()), directive);
      } else if (arg.kind() == Kind::kInt) {
        Pad(out, std::to_string(arg.AsInt()), directive);
      } else if (arg.kind() == Kind::kDouble) {
        Pad(out, FormatDouble(arg.AsDouble()), directive);
      } else {
        out += "%!d(";
        out += arg.AsText();
        out += ')';
      }
      return;
    case 'X':
    case 'x': {
      // 32-bit codes show their 32-bit pattern; wider values show all digits.
      uint64_t v = arg.AsUint();
      // Without this step a negative code would widen to 64 bits; -1 prints as ffffffff instead.
      if (arg.kind() == Kind::kInt && arg.AsInt() >= INT32_MIN && arg.AsInt() <= INT32_MAX) {
        v = static_cast<uint32_t>(arg.AsInt());
      }
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, directive.verb == 'X' ? "%llX" : "%llx",
                    static_cast<unsigned long long>(v));
      Pad(out, buffer, directive);
      return;
    }
    case 'f':
      Pad(out,
          FormatFixed(arg.kind() == Kind::kDouble ? arg.AsDouble() : static_cast<double>(arg.AsInt()),
                      directive.precision < 0 ? 6 : directive.precision),
          directive);
      return;
    case 'p': {
      out += "0x";
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%llx",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg.AsPointer())));
      out += buffer;
      return;
    }
    case 'q':
      if (arg.kind() == Kind::kInt || arg.kind() == Kind::kUint) {
        out += QuoteCodePoint(static_cast<uint32_t>(arg.AsUint()));
      } else {
        out += QuoteText(arg.AsText());
      }
      return;
    case 's':
    case 'v':
    case 'w':
      // Only text honours the width here; numbers are written at their natural length.
      switch (arg.kind()) {
        case Kind::kInt: out += std::to_string(arg.AsInt()); return;
        case Kind::kUint: out += std::to_string(arg.AsUint()); return;
        case Kind::kDouble: out += FormatDouble(arg.AsDouble()); return;
        // Goes round once more with the p verb, so a pointer looks the same under either verb.
        case Kind::kPointer: AppendArg(out, Directive{false, -1, -1, 'p'}, arg); return;
        default: Pad(out, std::string(arg.AsText()), directive); return;
      }
    default:
      out += '%';
      out += directive.verb;
      return;
  }
}

std::string Format(std::string_view format, const FormatArg* args, size_t count,
                   std::vector<Error>* wrapped) {
  std::string out;
  out.reserve(format.size() + 16 * count);
  size_t next = 0;
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // Handled before the directive parser, so a doubled percent sign consumes no argument.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    Directive directive;
    i = ParseDirective(format, i + 1, directive);
    // With no argument left, "%d" becomes "%!d(MISSING)" and the walk continues. Surplus arguments
    // are ignored.
    if (next >= count) {
      out += "%!";
      out += directive.verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg& arg = args[next++];
    // Collecting the cause does not replace printing it: the error's text is still appended below.
    if (directive.verb == 'w' && wrapped && arg.kind() == FormatArg::Kind::kError) {
      wrapped->push_back(arg.AsError());
    }
    AppendArg(out, directive, arg);
  }
  return out;
}

}  // namespace

std::string FormatArgs(std::string_view format, const FormatArg* args, size_t count) {
  return Format(format, args, count, nullptr);
}

// Wrap drops absent errors, so a format without a w verb, or with only absent errors, still yields
// an error, just one with no causes.
Error ErrorfArgs(std::string_view format, const FormatArg* args, size_t count) {
  std::vector<Error> wrapped;
  std::string text = Format(format, args, count, &wrapped);
  return Error::Wrap(std::move(text), std::move(wrapped));
}

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    DecodedRune rune = DecodeUtf8(text, i);
    if (!rune.valid) {
      out += "\\x";
      AppendHex(out, static_cast<uint8_t>(text[i]), 2);
      // Skips a single byte, so decoding resumes at the very next one and a valid character after
      // a stray byte survives. A lone 0xFF shows as \xff.
      i += 1;
      continue;
    }
    AppendEscapedCodePoint(out, rune.code_point, '"');
    i += rune.length;
  }
  out += '"';
  return out;
}

std::string QuoteCodePoint(uint32_t code_point) {
  std::string out = "'";
  // Surrogates and values past the Unicode range become the replacement character, which is
  // printable and so appears as itself.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = 0xFFFD;
  AppendEscapedCodePoint(out, code_point, '\'');
  out += '\'';
  return out;
}

std::string FormatDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Shortest round-trip digits in scientific form, then laid out as %g would.
  char buffer[64];
  // For 150 this gives "1.5e+02": the digits become "15" and the exponent 2. The sign is taken off
  // first so that digits holds nothing but digits.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string sci(buffer, end);
  size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  int exponent = std::atoi(sci.c_str() + e + 1);
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  std::string out = negative ? "-" : "";
  // Scientific form starts at a million, so 1234567 gives 1.234567e+06 while 123456 stays plain.
  // The exponent gets at least two digits.
  if (exponent < -4 || exponent >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    // 0.00025 has digits "25" and exponent -4, so three zeros go between the point and the digits.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // One more than the exponent is the number of digits before the point. 150 needs three and has
  // two, so one zero is added; 12.5 needs two of its three, and the rest follow the point.
  size_t integer_digits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= integer_digits) {
    out += digits;
    out.append(integer_digits - digits.size(), '0');
  } else {
    out.append(digits, 0, integer_digits);
    out += '.';
    out.append(digits, integer_digits);
  }
  return out;
}

}  // namespace base
