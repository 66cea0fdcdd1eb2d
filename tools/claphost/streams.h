// In-memory streams that move at most a few bytes per call, as hosts may:
// a plug-in must loop until done.
#pragma once

#include <cstdint>
#include <vector>

#include "clap/abi/clap.h"

namespace claphost {

namespace abi = tavrok::clap::abi;

class MemoryOStream {
 public:
  explicit MemoryOStream(uint64_t most_per_call = 7);
  const abi::OStream* Record() const { return &record_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t most_per_call_;
  abi::OStream record_{};
};

class MemoryIStream {
 public:
  explicit MemoryIStream(std::vector<uint8_t> bytes, uint64_t most_per_call = 7);
  const abi::IStream* Record() const { return &record_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t most_per_call_;
  size_t at_ = 0;
  abi::IStream record_{};
};

}  // namespace claphost
