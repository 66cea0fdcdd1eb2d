// Message formatting with printf-style verbs, including the framework's own:
//
//   %d      integer, decimal
//   %s      text as it is (an Error gives its message)
//   %q      text in double quotes with escapes; an integer is shown as the
//           single-quoted character whose code point equals its value
//   %v      Error: its message; double: shortest round-trip decimal; text or
//           integer as with %s / %d
//   %w      like %v for an Error; Errorf makes the new error wrap it
//   %p      address as 0x plus lower-case hex
//   %08X    32-bit pattern as eight upper-case hex digits
//   %.Nf    fixed point with N decimals
//   %%      a percent sign
//
// Thread safety: pure functions; they allocate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace base {

// One formatting argument; converts implicitly from the supported types.
class FormatArg {
 public:
  enum class Kind { kInt, kUint, kDouble, kText, kError, kPointer };

  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>) FormatArg(T v)
      : kind_(Kind::kInt), int_(v) {}  // NOLINT
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>) FormatArg(T v)
      : kind_(Kind::kUint), uint_(v) {}                                          // NOLINT
  FormatArg(bool v) : kind_(Kind::kText), text_(v ? "true" : "false") {}         // NOLINT
  FormatArg(double v) : kind_(Kind::kDouble), double_(v) {}                      // NOLINT
  FormatArg(float v) : kind_(Kind::kDouble), double_(static_cast<double>(v)) {}  // NOLINT
  FormatArg(std::string_view v) : kind_(Kind::kText), text_(v) {}                // NOLINT
  FormatArg(const std::string& v) : kind_(Kind::kText), text_(v) {}              // NOLINT
  FormatArg(const char* v) : kind_(Kind::kText), text_(v) {}                     // NOLINT
  FormatArg(const Error& v) : kind_(Kind::kError), error_(&v) {}                 // NOLINT
  FormatArg(const void* v) : kind_(Kind::kPointer), pointer_(v) {}               // NOLINT

  Kind kind() const { return kind_; }
  int64_t AsInt() const { return kind_ == Kind::kUint ? static_cast<int64_t>(uint_) : int_; }
  uint64_t AsUint() const { return kind_ == Kind::kInt ? static_cast<uint64_t>(int_) : uint_; }
  double AsDouble() const { return double_; }
  std::string_view AsText() const { return kind_ == Kind::kError ? error_->Message() : text_; }
  const Error& AsError() const { return *error_; }
  const void* AsPointer() const { return pointer_; }

 private:
  Kind kind_;
  union {
    int64_t int_;
    uint64_t uint_;
    double double_;
    const Error* error_;
    const void* pointer_;
  };
  std::string_view text_;
};

std::string FormatArgs(std::string_view format, const FormatArg* args, size_t count);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatArgs(format, list, sizeof...(Args));
}

// A new error whose message is the formatted text and which wraps every
// Error argument consumed by a %w verb.
Error ErrorfArgs(std::string_view format, const FormatArg* args, size_t count);

template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return ErrorfArgs(format, list, sizeof...(Args));
}

// %q of a text: double-quoted with escapes.
std::string QuoteText(std::string_view text);
// %q of a code point: single-quoted character literal.
std::string QuoteCodePoint(uint32_t code_point);
// %v of a double: the shortest decimal that reads back as the same double.
std::string FormatDouble(double value);

}  // namespace base
