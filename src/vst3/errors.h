// The error vocabulary of the host boundary: fixed codes with fixed texts,
// each also a sentinel error that wrapped errors can be tested for, and the
// error of a failed host stream call.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace tavrok::vst3 {

enum class Code : int32_t {
  NotImplemented = -1,
  InvalidArgument = -2,
  NullStream = -3,
  ShortRead = -4,
  InvalidLength = -5,
  StreamFailure = -6,
  ShortWrite = -7,
};

// The sentinel for each code; their messages are the codes' texts.
extern const base::Error& ErrNotImplemented;   // "not implemented"
extern const base::Error& ErrInvalidArgument;  // "invalid argument"
extern const base::Error& ErrNullStream;       // "nil stream"
extern const base::Error& ErrShortRead;        // "short read"
extern const base::Error& ErrInvalidLength;    // "invalid length"
extern const base::Error& ErrStreamFailure;    // "stream failure"
// "short write": the general short-write error itself, so that code that
// only knows base streams recognises it.
extern const base::Error& ErrShortWrite;

// [thread-safe] The text of a code; "unknown error" for any other value.
std::string_view CodeText(int32_t code);
// [thread-safe] The sentinel of a known code; an "unknown error" otherwise.
base::Error ErrorOf(int32_t code);
// [thread-safe] The code of the first sentinel found in the error's chain.
std::optional<Code> CodeOf(const base::Error& err);

// [thread-safe] "vst3: stream %s failed with tresult 0x%08X" for the host
// call `op` ("read", "write", "seek" or "tell") that answered `tresult`;
// it wraps ErrStreamFailure.
base::Error StreamError(std::string_view op, int32_t tresult);

}  // namespace tavrok::vst3
