// The host's binary IBStream seen as the framework's HostStream, so that the
// StreamWrapper (and through it the state manager) can read and write it.
#pragma once

#include "vst3/abi/bstream.h"
#include "vst3/host_stream.h"

namespace tavrok::host {

// Borrows the host's stream for one call; never takes a reference. A null
// table or a missing slot answers kNotImplemented. [main-thread]
class bstreamAdapter final : public vst3::HostStream {
 public:
  explicit bstreamAdapter(vst3::abi::IBStream* hostStream) : stream(hostStream) {}

  int32_t read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
  int32_t write(const void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
  int32_t seek(int64_t position, int32_t mode, int64_t* result) override;
  int32_t tell(int64_t* position) override;

 private:
  vst3::abi::IBStream* stream;
};

// The HostStream for a host stream pointer that may be null: the wrapper
// reports a null stream as "nil stream" only when it receives null itself.
inline vst3::HostStream* hostStreamOf(vst3::abi::IBStream* stream, bstreamAdapter& adapter) {
  return stream != nullptr ? &adapter : nullptr;
}

}  // namespace tavrok::host
