/*
 * Passes each framework stream call on to the matching slot of the host stream's function table,
 * with the stream pointer as the object argument. The host's result code comes back unchanged, and
 * the host itself fills in the counts and positions.
 */
#include "component/bstream_adapter.h"

#include "vst3/abi/types.h"

namespace tavrok::component {

namespace abi = vst3::abi;

int32_t BstreamAdapter::Read(void* buffer, int32_t num_bytes, int32_t* num_bytes_read) {
  // A null stream gives a null table, so the next test covers that case too. On that early return
  // num_bytes_read stays unwritten.
  const auto* table = stream_ != nullptr ? stream_->vtbl : nullptr;
  if (table == nullptr || table->read == nullptr) return abi::kNotImplemented;
  return table->read(stream_, buffer, num_bytes, num_bytes_read);
}

int32_t BstreamAdapter::Write(const void* buffer, int32_t num_bytes, int32_t* num_bytes_written) {
  const auto* table = stream_ != nullptr ? stream_->vtbl : nullptr;
  if (table == nullptr || table->write == nullptr) return abi::kNotImplemented;
  // The host's interface takes a mutable pointer but only reads from it.
  return table->write(stream_, const_cast<void*>(buffer), num_bytes, num_bytes_written);
}

int32_t BstreamAdapter::Seek(int64_t position, int32_t mode, int64_t* result) {
  const auto* table = stream_ != nullptr ? stream_->vtbl : nullptr;
  if (table == nullptr || table->seek == nullptr) return abi::kNotImplemented;
  return table->seek(stream_, position, mode, result);
}

int32_t BstreamAdapter::Tell(int64_t* position) {
  const auto* table = stream_ != nullptr ? stream_->vtbl : nullptr;
  if (table == nullptr || table->tell == nullptr) return abi::kNotImplemented;
  return table->tell(stream_, position);
}

}  // namespace tavrok::component
