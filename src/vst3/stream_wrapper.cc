/*
 * Turns the host's result codes and 32-bit counts into counted results and errors. Read, Write,
 * Seek and Tell each refuse a null stream, then make at most one host call. ReadAll builds on
 * them: it measures the rest of the stream by seeking to the end and back, and turns to ReadChunks
 * when measuring fails. StreamReader and StreamWriter put the same calls behind the base
 * interfaces, the first by naming the end of the data, the second by looping until the buffer is
 * written.
 */
#include "vst3/stream_wrapper.h"

#include <algorithm>

#include "vst3/errors.h"

namespace tavrok::vst3 {
namespace {

constexpr size_t kMaxHostCount = 2147483647;

// The limit is applied before the cast: 3221225472 bytes ask for 2147483647, where a bare cast
// would give a negative count.
int32_t HostCount(size_t size) { return static_cast<int32_t>(std::min(size, kMaxHostCount)); }

}  // namespace

base::IoResult StreamWrapper::Read(std::span<uint8_t> buffer) {
  if (!stream_) return {0, err_null_stream};
  if (buffer.empty()) return {};
  int32_t requested = HostCount(buffer.size());
  int32_t count = 0;
  int32_t result = stream_->Read(buffer.data(), requested, &count);
  if (result != 0) return {0, StreamError("read", result)};
  // A count above the request would make callers index past their buffer.
  if (count < 0 || count > requested) return {0, err_invalid_length};
  return {static_cast<size_t>(count), base::Error()};
}

base::IoResult StreamWrapper::Write(std::span<const uint8_t> buffer) {
  if (!stream_) return {0, err_null_stream};
  if (buffer.empty()) return {};
  int32_t requested = HostCount(buffer.size());
  int32_t count = 0;
  int32_t result = stream_->Write(buffer.data(), requested, &count);
  if (result != 0) return {0, StreamError("write", result)};
  // The clamp keeps the reported count within the buffer: for 10 bytes, a host count of -1 becomes
  // 0 and 14 becomes 10, both with err_short_write.
  if (count != requested) return {static_cast<size_t>(std::clamp(count, 0, requested)), err_short_write};
  return {static_cast<size_t>(count), base::Error()};
}

base::Result<int64_t> StreamWrapper::Seek(int64_t offset, int32_t mode) {
  if (!stream_) return err_null_stream;
  int64_t position = 0;
  int32_t result = stream_->Seek(offset, mode, &position);
  if (result != 0) return StreamError("seek", result);
  return position;
}

base::Result<int64_t> StreamWrapper::Tell() {
  if (!stream_) return err_null_stream;
  int64_t position = 0;
  int32_t result = stream_->Tell(&position);
  if (result != 0) return StreamError("tell", result);
  return position;
}

base::Result<std::vector<uint8_t>> StreamWrapper::ReadAll() {
  if (!stream_) return err_null_stream;
  base::Result<int64_t> start = Tell();
  if (!start.Ok()) return ReadChunks();
  base::Result<int64_t> end = Seek(0, kSeekEnd);
  if (!end.Ok()) return ReadChunks();
  int64_t p = *start;
  int64_t e = *end;
  // Nothing is left to read, but the measuring moved the stream, so it goes back to p first.
  if (e <= p) {
    if (base::Result<int64_t> back = Seek(p, kSeekSet); !back.Ok()) return back.error();
    return std::vector<uint8_t>();
  }
  // Unsigned, so that hostile positions cannot overflow; exact because e > p.
  uint64_t remaining = static_cast<uint64_t>(e) - static_cast<uint64_t>(p);
  // Checked before the allocation below, so a huge reported size costs no memory. Exactly
  // kMaxReadAllBytes still passes.
  if (remaining > static_cast<uint64_t>(kMaxReadAllBytes)) return err_invalid_length;
  if (base::Result<int64_t> back = Seek(p, kSeekSet); !back.Ok()) return ReadChunks();
  std::vector<uint8_t> bytes(static_cast<size_t>(remaining));
  size_t filled = 0;
  while (filled < bytes.size()) {
    base::IoResult r = Read(std::span<uint8_t>(bytes).subspan(filled));
    if (r.error) return r.error;
    // The measured size is only an upper bound. If 100 bytes were promised and the stream ends
    // after 60, the resize below leaves 60.
    if (r.count == 0) break;
    filled += r.count;
  }
  bytes.resize(filled);
  return bytes;
}

base::Result<std::vector<uint8_t>> StreamWrapper::ReadChunks() {
  std::vector<uint8_t> bytes;
  uint8_t chunk[kReadAllChunk];
  for (;;) {
    base::IoResult r = Read(chunk);
    if (r.error) return r.error;
    if (r.count == 0) break;
    if (bytes.size() + r.count > static_cast<size_t>(kMaxReadAllBytes)) return err_invalid_length;
    bytes.insert(bytes.end(), chunk, chunk + r.count);
    if (r.count < kReadAllChunk) break;
  }
  return bytes;
}

base::IoResult StreamReader::Read(std::span<uint8_t> buffer) {
  base::IoResult r = wrapper_.Read(buffer);
  // An empty buffer also reads 0 bytes, which says nothing about the end, so it stays without an
  // error.
  if (!r.error && r.count == 0 && !buffer.empty()) r.error = base::err_end_of_data;
  return r;
}

base::IoResult StreamWriter::Write(std::span<const uint8_t> buffer) {
  size_t written = 0;
  // Each pass without an error wrote all it asked for, so the loop advances and ends. 3221225472
  // bytes take two passes, of 2147483647 and 1073741825.
  while (written < buffer.size()) {
    base::IoResult r = wrapper_.Write(buffer.subspan(written));
    // Added before the error test, so that the total includes what a failing call still wrote.
    written += r.count;
    if (r.error) return {written, r.error};
  }
  return {written, base::Error()};
}

}  // namespace tavrok::vst3
