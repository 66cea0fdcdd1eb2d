/*
 * Serves the stream calls from one heap block that grows by doubling, with a single position
 * shared by reads, writes and seeks. memStreamNew hands out the record with one reference; the
 * table entries cast `self` back to it, and the last release frees the bytes and then the record.
 * Bytes between the size and the capacity are kept zero, so a write past the end leaves a gap that
 * reads as zeros.
 */
#include "host/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "vst3/abi/iids.h"
#include "vst3/abi/types.h"

namespace tavrok::host {
namespace {

namespace abi = vst3::abi;

const abi::IBStreamVtbl memStreamVtbl = {
    memStreamQueryInterface, memStreamAddRef, memStreamRelease, memStreamRead,
    memStreamWrite,          memStreamSeek,   memStreamTell,
};

// Doubling never starts from more than this, so a stream stays below 2 TiB.
constexpr int64_t kMaxDoublingStart = int64_t{1} << 40;
constexpr int64_t kInitialCapacity = 64;

memStream* streamOf(void* self) { return static_cast<memStream*>(self); }

// Doubles from the present capacity until `required` fits: an empty stream asked for 200 bytes
// goes 64, 128, 256. The caller must ask for more than the current capacity.
abi::tresult grow(memStream* s, int64_t required) {
  int64_t capacity = s->capacity < 1 ? kInitialCapacity : s->capacity;
  while (capacity < required) {
    if (capacity > kMaxDoublingStart) return abi::kOutOfMemory;
    capacity *= 2;
  }
  // The result goes into a local first, because a failed realloc leaves the old block valid and
  // the stream must still own it.
  auto* data = static_cast<uint8_t*>(std::realloc(s->data, static_cast<size_t>(capacity)));
  if (data == nullptr) return abi::kOutOfMemory;
  // realloc leaves the added bytes undefined; clearing them keeps the zero tail that a later gap
  // relies on.
  std::memset(data + s->size, 0, static_cast<size_t>(capacity - s->size));
  s->data = data;
  s->capacity = capacity;
  return abi::kResultOk;
}

}  // namespace

memStream* memStreamNew(bool seekable) {
  auto* s = static_cast<memStream*>(std::calloc(1, sizeof(memStream)));
  if (s == nullptr) return nullptr;
  s->base.vtbl = &memStreamVtbl;
  s->refCount = 1;
  s->seekable = seekable ? 1 : 0;
  return s;
}

abi::tresult memStreamQueryInterface(void* self, const char* iid, void** obj) {
  if (self == nullptr || obj == nullptr) return abi::kInvalidArgument;
  if (iid != nullptr && (abi::SameTUID(iid, abi::iid::IBStream) || abi::SameTUID(iid, abi::iid::FUnknown))) {
    ++streamOf(self)->refCount;
    *obj = self;
    return abi::kResultOk;
  }
  *obj = nullptr;
  return abi::kNoInterface;
}

uint32_t memStreamAddRef(void* self) {
  if (self == nullptr) return 0;
  return static_cast<uint32_t>(++streamOf(self)->refCount);
}

uint32_t memStreamRelease(void* self) {
  if (self == nullptr) return 0;
  memStream* s = streamOf(self);
  if (--s->refCount > 0) return static_cast<uint32_t>(s->refCount);
  std::free(s->data);
  std::free(s);
  return 0;
}

abi::tresult memStreamRead(void* self, void* buffer, int32_t size, int32_t* read) {
  if (self == nullptr || size < 0 || (buffer == nullptr && size != 0)) return abi::kInvalidArgument;
  memStream* s = streamOf(self);
  // A seek can leave the position past the end, which counts as nothing available, not as a
  // negative amount. With size 100 and position 90, a request for 32 bytes copies 10 and still
  // answers kResultOk.
  const int64_t available = s->size > s->position ? s->size - s->position : 0;
  const int64_t count = available < size ? available : size;
  if (count > 0) std::memcpy(buffer, s->data + s->position, static_cast<size_t>(count));
  s->position += count;
  if (read != nullptr) *read = static_cast<int32_t>(count);
  return abi::kResultOk;
}

abi::tresult memStreamWrite(void* self, void* buffer, int32_t size, int32_t* written) {
  if (self == nullptr || size < 0 || (buffer == nullptr && size != 0)) return abi::kInvalidArgument;
  memStream* s = streamOf(self);
  if (size > 0) {
    // A seek may have put the position anywhere up to the largest offset.
    if (s->position > std::numeric_limits<int64_t>::max() - size) return abi::kOutOfMemory;
    // With size 10 and position 20, writing 4 bytes gives 24 as the new position and size. If
    // growing fails, neither has changed.
    const int64_t required = s->position + size;
    if (required > s->capacity) {
      const abi::tresult grown = grow(s, required);
      if (grown != abi::kResultOk) return grown;
    }
    std::memcpy(s->data + s->position, buffer, static_cast<size_t>(size));
    s->position = required;
    if (s->position > s->size) s->size = s->position;
  }
  if (written != nullptr) *written = size;
  return abi::kResultOk;
}

abi::tresult memStreamSeek(void* self, int64_t offset, int32_t mode, int64_t* result) {
  if (self == nullptr) return abi::kInvalidArgument;
  memStream* s = streamOf(self);
  if (s->seekable == 0) return abi::kNotImplemented;
  int64_t base = 0;
  switch (mode) {
    case 0: base = 0; break;
    case 1: base = s->position; break;
    case 2: base = s->size; break;
    default: return abi::kInvalidArgument;
  }
  // The target may lie beyond the data but not before its start. From the end of a 100-byte
  // stream, offset -4 gives 96 and -101 is refused with the position untouched.
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return abi::kInvalidArgument;
  s->position = target;
  if (result != nullptr) *result = target;
  return abi::kResultOk;
}

abi::tresult memStreamTell(void* self, int64_t* result) {
  if (self == nullptr || result == nullptr) return abi::kInvalidArgument;
  memStream* s = streamOf(self);
  if (s->seekable == 0) return abi::kNotImplemented;
  *result = s->position;
  return abi::kResultOk;
}

}  // namespace tavrok::host
