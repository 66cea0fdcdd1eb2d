// A value or the error that prevented it.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "base/error.h"

namespace base {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // The error must be set: an unset one would leave a Result that is not Ok yet gives no reason.
  Result(Error error) : error_(std::move(error)) { assert(error_); }  // NOLINT

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }

  const Error& error() const { return error_; }
  // The accessors below do not check: Ok() must hold first, since dereferencing an empty optional
  // is undefined.
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }

 private:
  std::optional<T> value_;
  // Stays unset while a value is held.
  Error error_;
};

}  // namespace base
