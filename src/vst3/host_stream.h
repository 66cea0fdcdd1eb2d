// The host's byte stream as the framework sees it: the four calls of the
// host's stream object, each answering the host's result code (0 for
// success). The binding to the binary interface implements this class;
// tests implement it in memory.
#pragma once

#include <cstdint>

namespace tavrok::vst3 {

// Seek modes as the host's stream interface numbers them.
inline constexpr int32_t kSeekSet = 0;
inline constexpr int32_t kSeekCurrent = 1;
inline constexpr int32_t kSeekEnd = 2;

class HostStream {
 public:
  virtual ~HostStream() = default;
  // `numBytesRead` / `numBytesWritten` / `result` may be null for the host,
  // but the wrapper always passes them.
  virtual int32_t Read(void* buffer, int32_t num_bytes, int32_t* num_bytes_read) = 0;
  virtual int32_t Write(const void* buffer, int32_t num_bytes, int32_t* num_bytes_written) = 0;
  virtual int32_t Seek(int64_t position, int32_t mode, int64_t* result) = 0;
  virtual int32_t Tell(int64_t* position) = 0;
};

}  // namespace tavrok::vst3
