// A growable in-memory IBStream, for handing state to code that expects a
// host stream. The record is plain C memory behind the binary stream table.
//
// [main-thread] The reference count is not atomic: a stream belongs to one
// thread.
#pragma once

#include <cstdint>

#include "vst3/abi/bstream.h"

namespace tavrok::host {

struct memStream {
  vst3::abi::IBStream base;  // first, so the record's address is its IBStream pointer
  uint8_t* data;
  int64_t size;      // end of the data
  int64_t capacity;  // bytes allocated at `data`
  int64_t position;
  int32_t refCount;
  int32_t seekable;  // 0: seek and tell answer kNotImplemented
};

// A new empty stream with count 1, or null when allocation fails.
memStream* memStreamNew(bool seekable);

vst3::abi::tresult memStreamQueryInterface(void* self, const char* iid, void** obj);
uint32_t memStreamAddRef(void* self);
// Frees the stream when the count reaches 0.
uint32_t memStreamRelease(void* self);
vst3::abi::tresult memStreamRead(void* self, void* buffer, int32_t size, int32_t* read);
vst3::abi::tresult memStreamWrite(void* self, void* buffer, int32_t size, int32_t* written);
vst3::abi::tresult memStreamSeek(void* self, int64_t offset, int32_t mode, int64_t* result);
vst3::abi::tresult memStreamTell(void* self, int64_t* result);

}  // namespace tavrok::host
