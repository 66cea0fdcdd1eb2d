/*
 * Builds whole-value reads on top of the short reads a Reader may give. ReadFull loops until its
 * span is full and Discard runs it over chunks of a scratch buffer, while DiscardAll and AtEnd
 * call the reader directly. The memory and limited readers follow the same protocol: once spent,
 * they answer a non-empty request with err_end_of_data.
 */
#include "base/io.h"

#include <algorithm>
#include <cstring>

namespace base {

const Error& err_end_of_data = Sentinel("EOF");
const Error& err_unexpected_end = Sentinel("unexpected EOF");
const Error& ShortWriteError() {
  static const Error& short_write = Sentinel("short write");
  return short_write;
}
const Error& err_short_write = ShortWriteError();

Error ReadFull(Reader& reader, std::span<uint8_t> buffer) {
  size_t filled = 0;
  while (filled < buffer.size()) {
    IoResult r = reader.Read(buffer.subspan(filled));
    filled += r.count;
    // Checked before the error, so a reader that hands over its last bytes together with an error
    // still counts as a success.
    if (filled == buffer.size()) return Error();
    if (r.error) {
      if (r.error.Is(err_end_of_data)) return filled == 0 ? err_end_of_data : err_unexpected_end;
      return r.error;
    }
    // Without this, a reader that keeps returning neither bytes nor an error would hold the loop
    // forever.
    if (r.count == 0) return filled == 0 ? err_end_of_data : err_unexpected_end;
  }
  return Error();
}

Error Discard(Reader& reader, uint64_t count) {
  uint8_t scratch[4096];
  uint64_t done = 0;
  while (done < count) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(sizeof scratch, count - done));
    if (Error err = ReadFull(reader, std::span<uint8_t>(scratch, chunk))) {
      // Earlier chunks were already dropped, so an end between chunks is still part way: with
      // count 5000 and 4096 bytes available, the second chunk of 904 finds nothing.
      return done > 0 && err.Is(err_end_of_data) ? err_unexpected_end : err;
    }
    done += chunk;
  }
  return Error();
}

Error DiscardAll(Reader& reader) {
  uint8_t scratch[4096];
  for (;;) {
    IoResult r = reader.Read(scratch);
    if (r.error) return r.error.Is(err_end_of_data) ? Error() : r.error;
    if (r.count == 0) return Error();
  }
}

Result<bool> AtEnd(Reader& reader) {
  uint8_t probe[1];
  IoResult r = reader.Read(probe);
  if (r.count > 0) return false;
  // An empty read without an error ends the data, as for ReadFull.
  if (r.error && !r.error.Is(err_end_of_data)) return r.error;
  return true;
}

IoResult MemoryReader::Read(std::span<uint8_t> buffer) {
  if (buffer.empty()) return {};
  if (position_ >= data_.size()) return {0, err_end_of_data};
  size_t n = std::min(buffer.size(), data_.size() - position_);
  std::memcpy(buffer.data(), data_.data() + position_, n);
  position_ += n;
  return {n, Error()};
}

IoResult LimitedReader::Read(std::span<uint8_t> buffer) {
  if (buffer.empty()) return {};
  if (remaining_ == 0) return {0, err_end_of_data};
  if (buffer.size() > remaining_) buffer = buffer.first(static_cast<size_t>(remaining_));
  IoResult r = inner_.Read(buffer);
  remaining_ -= r.count;
  return r;
}

IoResult MemoryWriter::Write(std::span<const uint8_t> buffer) {
  bytes_.insert(bytes_.end(), buffer.begin(), buffer.end());
  return {buffer.size(), Error()};
}

}  // namespace base
