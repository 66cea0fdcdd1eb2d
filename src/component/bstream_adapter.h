// The host's binary IBStream seen as the framework's HostStream, so that the
// StreamWrapper (and through it the state manager) can read and write it.
#pragma once

#include "vst3/abi/bstream.h"
#include "vst3/host_stream.h"

namespace tavrok::component {

// Borrows the host's stream for one call; never takes a reference. A null
// table or a missing slot answers kNotImplemented. [main-thread]
class BstreamAdapter final : public vst3::HostStream {
 public:
  explicit BstreamAdapter(vst3::abi::IBStream* host_stream) : stream_(host_stream) {}

  int32_t Read(void* buffer, int32_t num_bytes, int32_t* num_bytes_read) override;
  int32_t Write(const void* buffer, int32_t num_bytes, int32_t* num_bytes_written) override;
  int32_t Seek(int64_t position, int32_t mode, int64_t* result) override;
  int32_t Tell(int64_t* position) override;

 private:
  vst3::abi::IBStream* stream_;
};

// The HostStream for a host stream pointer that may be null: the wrapper
// reports a null stream as "nil stream" only when it receives null itself.
inline vst3::HostStream* HostStreamOf(vst3::abi::IBStream* stream, BstreamAdapter& adapter) {
  return stream != nullptr ? &adapter : nullptr;
}

}  // namespace tavrok::component
