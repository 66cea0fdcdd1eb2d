#include "vst3/errors.h"

#include <array>

#include "base/format.h"
#include "base/io.h"

namespace tavrok::vst3 {

const base::Error& ErrNotImplemented = base::Sentinel("not implemented");
const base::Error& ErrInvalidArgument = base::Sentinel("invalid argument");
const base::Error& ErrNullStream = base::Sentinel("nil stream");
const base::Error& ErrShortRead = base::Sentinel("short read");
const base::Error& ErrInvalidLength = base::Sentinel("invalid length");
const base::Error& ErrStreamFailure = base::Sentinel("stream failure");
// An alias rather than a wrapper: a wrapper made by this file's static
// initialisation could run before base's and wrap an empty error; the
// accessor hands out base's sentinel whatever the order.
const base::Error& ErrShortWrite = base::ShortWriteError();

namespace {

struct Entry {
  Code code;
  const base::Error* sentinel;
};

// Built on first use so that it never reads the sentinels before their
// initialisation in another translation unit's static constructors.
const std::array<Entry, 7>& entries() {
  static const std::array<Entry, 7> table = {{
      {Code::NotImplemented, &ErrNotImplemented},
      {Code::InvalidArgument, &ErrInvalidArgument},
      {Code::NullStream, &ErrNullStream},
      {Code::ShortRead, &ErrShortRead},
      {Code::InvalidLength, &ErrInvalidLength},
      {Code::StreamFailure, &ErrStreamFailure},
      {Code::ShortWrite, &ErrShortWrite},
  }};
  return table;
}

}  // namespace

std::string_view CodeText(int32_t code) {
  for (const Entry& e : entries()) {
    if (static_cast<int32_t>(e.code) == code) return e.sentinel->Message();
  }
  return "unknown error";
}

base::Error ErrorOf(int32_t code) {
  for (const Entry& e : entries()) {
    if (static_cast<int32_t>(e.code) == code) return *e.sentinel;
  }
  return base::Error::New("unknown error");
}

std::optional<Code> CodeOf(const base::Error& err) {
  if (!err) return std::nullopt;
  for (const Entry& e : entries()) {
    if (err.Is(*e.sentinel)) return e.code;
  }
  return std::nullopt;
}

base::Error StreamError(std::string_view op, int32_t tresult) {
  return base::Error::Wrap(base::Sprintf("vst3: stream %s failed with tresult 0x%08X", op, tresult),
                           ErrStreamFailure);
}

}  // namespace tavrok::vst3
