// Error-returning reads, writes and seeks over a host stream, a whole-stream
// read with a size limit, and adapters that let code written for base
// readers and writers (the state manager) use a host stream.
//
// [main-thread] Host streams arrive with state calls; a wrapper borrows the
// stream for the duration of one call and never owns it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/io.h"
#include "base/result.h"
#include "vst3/host_stream.h"

namespace tavrok::vst3 {

// The most ReadAll accepts: 256 MiB.
inline constexpr int64_t kMaxReadAllBytes = 268435456;
// The unit of ReadAll when the stream cannot tell its size.
inline constexpr size_t kReadAllChunk = 4096;

class StreamWrapper {
 public:
  // `stream` may be null; every operation then fails with err_null_stream.
  explicit StreamWrapper(HostStream* host_stream) : stream_(host_stream) {}

  // A count of 0 with no error is the end of the stream.
  base::IoResult Read(std::span<uint8_t> buffer);
  // A count below the buffer's size comes with err_short_write or a StreamError.
  base::IoResult Write(std::span<const uint8_t> buffer);
  // `mode` is kSeekSet, kSeekCurrent or kSeekEnd; answers the new position.
  base::Result<int64_t> Seek(int64_t offset, int32_t mode);
  base::Result<int64_t> Tell();
  // Everything from the current position to the end, at most
  // kMaxReadAllBytes (err_invalid_length beyond).
  base::Result<std::vector<uint8_t>> ReadAll();

 private:
  base::Result<std::vector<uint8_t>> ReadChunks();

  HostStream* stream_;
};

// A base::Reader over a host stream: the end of the stream reads as
// base::err_end_of_data.
class StreamReader final : public base::Reader {
 public:
  explicit StreamReader(HostStream* stream) : wrapper_(stream) {}
  base::IoResult Read(std::span<uint8_t> buffer) override;

 private:
  StreamWrapper wrapper_;
};

// A base::Writer over a host stream that writes whole buffers, however
// large, in as many host calls as the host's 32-bit counts need.
class StreamWriter final : public base::Writer {
 public:
  explicit StreamWriter(HostStream* stream) : wrapper_(stream) {}
  base::IoResult Write(std::span<const uint8_t> buffer) override;

 private:
  StreamWrapper wrapper_;
};

}  // namespace tavrok::vst3
