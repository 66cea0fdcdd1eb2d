// Errors as values: one exact message, an optional chain of causes that
// callers can test for a sentinel, and joined collections of errors.
//
// Thread safety: an Error is an immutable, reference-counted value; copies
// may be shared freely between threads. Creating one allocates, so the audio
// thread never creates errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class [[nodiscard]] Error {
 public:
  // The absence of an error.
  Error() = default;

  // A new error with exactly this message and no cause.
  static Error New(std::string message);
  // An error with its own message that wraps `cause`: Is() looks through it.
  // The message is kept as given; it need not contain the cause's text.
  static Error Wrap(std::string message, Error cause);
  static Error Wrap(std::string message, std::vector<Error> causes);
  // Several errors as one: their messages separated by line feeds, each one
  // still found by Is(). Absent errors are dropped; none at all gives no error.
  static Error Join(const std::vector<Error>& errors);

  explicit operator bool() const { return node_ != nullptr; }
  bool Ok() const { return node_ == nullptr; }

  // The whole text; empty for the absence of an error.
  const std::string& Message() const;
  // The wrapped causes, in order (several for a joined error).
  std::vector<Error> Causes() const;

  // Whether this error, or any error it wraps, is `target` itself (the same
  // value, not merely the same text).
  bool Is(const Error& target) const;

  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string message;
    std::vector<Error> causes;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// A sentinel error: made once and never destroyed, so that a host calling in
// from its exit handlers, after this library's static objects are gone, can
// still be answered with it or have it tested for. Sentinels are declared as
// `extern const Error& ErrSomething;` and defined as
// `const Error& ErrSomething = Sentinel("message");`.
const Error& Sentinel(std::string message);

// Free-function spelling of Error::Is, for reading like a question.
inline bool Is(const Error& err, const Error& target) { return err.Is(target); }

}  // namespace base
