#include "vst3/errors.h"

#include <array>

#include "base/format.h"
#include "base/io.h"

namespace tavrok::vst3 {

const base::Error& err_not_implemented = base::Sentinel("not implemented");
const base::Error& err_invalid_argument = base::Sentinel("invalid argument");
const base::Error& err_null_stream = base::Sentinel("nil stream");
const base::Error& err_short_read = base::Sentinel("short read");
const base::Error& err_invalid_length = base::Sentinel("invalid length");
const base::Error& err_stream_failure = base::Sentinel("stream failure");
// An alias rather than a wrapper: a wrapper made by this file's static
// initialisation could run before base's and wrap an empty error; the
// accessor hands out base's sentinel whatever the order.
const base::Error& err_short_write = base::ShortWriteError();

namespace {

struct Entry {
  Code code;
  const base::Error* sentinel;
};

// Built on first use so that it never reads the sentinels before their
// initialisation in another translation unit's static constructors.
const std::array<Entry, 7>& Entries() {
  static const std::array<Entry, 7> kTable = {{
      {Code::kNotImplemented, &err_not_implemented},
      {Code::kInvalidArgument, &err_invalid_argument},
      {Code::kNullStream, &err_null_stream},
      {Code::kShortRead, &err_short_read},
      {Code::kInvalidLength, &err_invalid_length},
      {Code::kStreamFailure, &err_stream_failure},
      {Code::kShortWrite, &err_short_write},
  }};
  return kTable;
}

}  // namespace

std::string_view CodeText(int32_t code) {
  for (const Entry& e : Entries()) {
    if (static_cast<int32_t>(e.code) == code) return e.sentinel->Message();
  }
  return "unknown error";
}

base::Error ErrorOf(int32_t code) {
  for (const Entry& e : Entries()) {
    if (static_cast<int32_t>(e.code) == code) return *e.sentinel;
  }
  return base::Error::New("unknown error");
}

std::optional<Code> CodeOf(const base::Error& err) {
  if (!err) return std::nullopt;
  for (const Entry& e : Entries()) {
    if (err.Is(*e.sentinel)) return e.code;
  }
  return std::nullopt;
}

base::Error StreamError(std::string_view op, int32_t tresult) {
  return base::Error::Wrap(base::Sprintf("vst3: stream %s failed with tresult 0x%08X", op, tresult),
                           err_stream_failure);
}

}  // namespace tavrok::vst3
