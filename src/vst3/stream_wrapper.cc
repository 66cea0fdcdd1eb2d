#include "vst3/stream_wrapper.h"

#include <algorithm>

#include "vst3/errors.h"

namespace tavrok::vst3 {
namespace {

constexpr size_t kMaxHostCount = 2147483647;

int32_t hostCount(size_t size) { return static_cast<int32_t>(std::min(size, kMaxHostCount)); }

}  // namespace

base::IoResult StreamWrapper::Read(std::span<uint8_t> buffer) {
  if (!stream) return {0, ErrNullStream};
  if (buffer.empty()) return {};
  int32_t requested = hostCount(buffer.size());
  int32_t count = 0;
  int32_t result = stream->read(buffer.data(), requested, &count);
  if (result != 0) return {0, StreamError("read", result)};
  // A count above the request would make callers index past their buffer.
  if (count < 0 || count > requested) return {0, ErrInvalidLength};
  return {static_cast<size_t>(count), base::Error()};
}

base::IoResult StreamWrapper::Write(std::span<const uint8_t> buffer) {
  if (!stream) return {0, ErrNullStream};
  if (buffer.empty()) return {};
  int32_t requested = hostCount(buffer.size());
  int32_t count = 0;
  int32_t result = stream->write(buffer.data(), requested, &count);
  if (result != 0) return {0, StreamError("write", result)};
  if (count != requested) return {static_cast<size_t>(std::clamp(count, 0, requested)), ErrShortWrite};
  return {static_cast<size_t>(count), base::Error()};
}

base::Result<int64_t> StreamWrapper::Seek(int64_t offset, int32_t mode) {
  if (!stream) return ErrNullStream;
  int64_t position = 0;
  int32_t result = stream->seek(offset, mode, &position);
  if (result != 0) return StreamError("seek", result);
  return position;
}

base::Result<int64_t> StreamWrapper::Tell() {
  if (!stream) return ErrNullStream;
  int64_t position = 0;
  int32_t result = stream->tell(&position);
  if (result != 0) return StreamError("tell", result);
  return position;
}

base::Result<std::vector<uint8_t>> StreamWrapper::ReadAll() {
  if (!stream) return ErrNullStream;
  base::Result<int64_t> start = Tell();
  if (!start.Ok()) return readChunks();
  base::Result<int64_t> end = Seek(0, kSeekEnd);
  if (!end.Ok()) return readChunks();
  int64_t p = *start;
  int64_t e = *end;
  if (e <= p) {
    if (base::Result<int64_t> back = Seek(p, kSeekSet); !back.Ok()) return back.error();
    return std::vector<uint8_t>();
  }
  // Unsigned, so that hostile positions cannot overflow; exact because e > p.
  uint64_t remaining = static_cast<uint64_t>(e) - static_cast<uint64_t>(p);
  if (remaining > static_cast<uint64_t>(kMaxReadAllBytes)) return ErrInvalidLength;
  if (base::Result<int64_t> back = Seek(p, kSeekSet); !back.Ok()) return readChunks();
  std::vector<uint8_t> bytes(static_cast<size_t>(remaining));
  size_t filled = 0;
  while (filled < bytes.size()) {
    base::IoResult r = Read(std::span<uint8_t>(bytes).subspan(filled));
    if (r.error) return r.error;
    if (r.count == 0) break;
    filled += r.count;
  }
  bytes.resize(filled);
  return bytes;
}

base::Result<std::vector<uint8_t>> StreamWrapper::readChunks() {
  std::vector<uint8_t> bytes;
  uint8_t chunk[kReadAllChunk];
  for (;;) {
    base::IoResult r = Read(chunk);
    if (r.error) return r.error;
    if (r.count == 0) break;
    if (bytes.size() + r.count > static_cast<size_t>(kMaxReadAllBytes)) return ErrInvalidLength;
    bytes.insert(bytes.end(), chunk, chunk + r.count);
    if (r.count < kReadAllChunk) break;
  }
  return bytes;
}

base::IoResult StreamReader::Read(std::span<uint8_t> buffer) {
  base::IoResult r = wrapper.Read(buffer);
  if (!r.error && r.count == 0 && !buffer.empty()) r.error = base::ErrEndOfData;
  return r;
}

base::IoResult StreamWriter::Write(std::span<const uint8_t> buffer) {
  size_t written = 0;
  while (written < buffer.size()) {
    base::IoResult r = wrapper.Write(buffer.subspan(written));
    written += r.count;
    if (r.error) return {written, r.error};
  }
  return {written, base::Error()};
}

}  // namespace tavrok::vst3
