/*
 * Backs the CLAP stream records with byte vectors. Each record's ctx leads its callback back to
 * the stream object, so that object must stay in place while a plug-in uses the record.
 */
#include "claphost/streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace claphost {

MemoryOStream::MemoryOStream(uint64_t most_per_call) : most_per_call_(most_per_call) {
  record_.ctx = this;
  record_.write = [](const abi::OStream* stream, const void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<MemoryOStream*>(stream->ctx);
    const uint64_t n = std::min(size, self->most_per_call_);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    self->bytes_.insert(self->bytes_.end(), bytes, bytes + n);
    return static_cast<int64_t>(n);
  };
}

MemoryIStream::MemoryIStream(std::vector<uint8_t> bytes, uint64_t most_per_call)
    : bytes_(std::move(bytes)), most_per_call_(most_per_call) {
  record_.ctx = this;
  record_.read = [](const abi::IStream* stream, void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<MemoryIStream*>(stream->ctx);
    const uint64_t left = self->bytes_.size() - self->at_;
    // Ten bytes at seven per call answer a reader asking for 16 with 7, then 3, then 0, which is
    // the end of the stream.
    const uint64_t n = std::min({size, self->most_per_call_, left});
    // An empty vector may have a null data(), so nothing is copied for zero bytes.
    if (n > 0) std::memcpy(buffer, self->bytes_.data() + self->at_, n);
    self->at_ += n;
    return static_cast<int64_t>(n);
  };
}

}  // namespace claphost
