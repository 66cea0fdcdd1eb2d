/*
 * Forwards the four stream operations to the host's stream through its function table. Each method
 * fetches the table anew, checks that its own slot is filled, and then hands over the arguments
 * and returns the host's result code unchanged. No position or data is kept here, so the host's
 * stream holds all the state.
 */
#include "host/bstream_adapter.h"

#include "vst3/abi/types.h"

namespace tavrok::host {

namespace abi = vst3::abi;

int32_t bstreamAdapter::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
  // A null stream gives a null table, so the single test below covers both cases.
  const auto* table = stream != nullptr ? stream->vtbl : nullptr;
  if (table == nullptr || table->read == nullptr) return abi::kNotImplemented;
  return table->read(stream, buffer, numBytes, numBytesRead);
}

int32_t bstreamAdapter::write(const void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
  const auto* table = stream != nullptr ? stream->vtbl : nullptr;
  if (table == nullptr || table->write == nullptr) return abi::kNotImplemented;
  // The host's interface takes a mutable pointer but only reads from it.
  return table->write(stream, const_cast<void*>(buffer), numBytes, numBytesWritten);
}

int32_t bstreamAdapter::seek(int64_t position, int32_t mode, int64_t* result) {
  const auto* table = stream != nullptr ? stream->vtbl : nullptr;
  if (table == nullptr || table->seek == nullptr) return abi::kNotImplemented;
  return table->seek(stream, position, mode, result);
}

int32_t bstreamAdapter::tell(int64_t* position) {
  const auto* table = stream != nullptr ? stream->vtbl : nullptr;
  if (table == nullptr || table->tell == nullptr) return abi::kNotImplemented;
  return table->tell(stream, position);
}

}  // namespace tavrok::host
