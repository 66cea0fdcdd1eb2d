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
  kNotImplemented = -1,
  kInvalidArgument = -2,
  kNullStream = -3,
  kShortRead = -4,
  kInvalidLength = -5,
  kStreamFailure = -6,
  kShortWrite = -7,
};

// The sentinel for each code; their messages are the codes' texts.
extern const base::Error& err_not_implemented;   // "not implemented"
extern const base::Error& err_invalid_argument;  // "invalid argument"
extern const base::Error& err_null_stream;       // "nil stream"
extern const base::Error& err_short_read;        // "short read"
extern const base::Error& err_invalid_length;    // "invalid length"
extern const base::Error& err_stream_failure;    // "stream failure"
// "short write": the general short-write error itself, so that code that
// only knows base streams recognises it.
extern const base::Error& err_short_write;

// [thread-safe] The text of a code; "unknown error" for any other value.
std::string_view CodeText(int32_t code);
// [thread-safe] The sentinel of a known code; an "unknown error" otherwise.
base::Error ErrorOf(int32_t code);
// [thread-safe] The code of the first sentinel found in the error's chain.
std::optional<Code> CodeOf(const base::Error& err);

// [thread-safe] "vst3: stream %s failed with tresult 0x%08X" for the host
// call `op` ("read", "write", "seek" or "tell") that answered `tresult`;
// it wraps err_stream_failure.
base::Error StreamError(std::string_view op, int32_t tresult);

}  // namespace tavrok::vst3
