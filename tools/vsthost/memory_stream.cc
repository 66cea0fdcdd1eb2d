/*
 * Serves a byte vector to a plug-in as a stream with a single position shared by reads, writes and
 * seeks. The plug-in's calls enter through the function table, which recovers the MemoryStream
 * from `self` and forwards to the member of the same purpose. Each of Read, Write, Seek and Tell
 * counts the call first, then applies the checks and configured failures, and moves data or the
 * position only after those pass.
 */
#include "vsthost/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vst3/abi/constants.h"
#include "vst3/abi/iids.h"

namespace vsthost {
namespace {

// A write that would grow the stream beyond this is refused with
// kOutOfMemory rather than attempted: a plug-in that seeks far away and
// writes must not take the test process down.
constexpr int64_t kMaxSize = int64_t{1} << 30;

MemoryStream* Self(void* self) { return OwnerOf<MemoryStream, abi::IBStream>(self); }

}  // namespace

// Slots are filled by position, so the order here must match IBStreamVtbl.
const abi::IBStreamVtbl MemoryStream::kVtbl = {
    [](void* self, const char* iid, void** obj) { return Self(self)->QueryInterface(iid, obj); },
    [](void* self) { return Self(self)->refs_.AddRef(); },
    [](void* self) { return Self(self)->refs_.Release(); },
    [](void* self, void* buffer, abi::int32 n, abi::int32* read) {
      return Self(self)->Read(buffer, n, read);
    },
    [](void* self, void* buffer, abi::int32 n, abi::int32* written) {
      return Self(self)->Write(buffer, n, written);
    },
    [](void* self, abi::int64 pos, abi::int32 mode, abi::int64* result) {
      return Self(self)->Seek(pos, mode, result);
    },
    [](void* self, abi::int64* pos) { return Self(self)->Tell(pos); },
};

MemoryStream::MemoryStream(std::vector<uint8_t> bytes, MemoryStreamOptions options)
    : bytes_(std::move(bytes)), position_(options.start_position), options_(options) {
  face_.vtbl = &kVtbl;
  face_.owner = this;
}

abi::tresult MemoryStream::QueryInterface(const char* iid, void** obj) {
  return AnswerQuery(refs_, iid, obj, {{abi::iid::FUnknown, Stream()}, {abi::iid::IBStream, Stream()}});
}

abi::tresult MemoryStream::Read(void* buffer, int32_t num_bytes, int32_t* num_bytes_read) {
  ++calls_.reads;
  // Cleared before any check, so each early return reports 0 bytes instead of leaving the caller's
  // old value.
  if (num_bytes_read) *num_bytes_read = 0;
  if (num_bytes < 0 || (buffer == nullptr && num_bytes > 0)) return abi::kInvalidArgument;
  // Tested after the arguments, so a bad buffer or count answers kInvalidArgument even while reads
  // are set to fail.
  if (options_.fail_reads) return options_.failure_result;
  if (position_ < 0) return abi::kInvalidArgument;  // only SetPosition can put it there
  const int64_t size = static_cast<int64_t>(bytes_.size());
  // With 10 bytes, position 8 and a request for 4, this gives 2. At position 15 the difference is
  // -5, which the clamp turns into 0.
  int64_t count = std::clamp<int64_t>(size - position_, 0, num_bytes);
  if (options_.max_read_chunk > 0) count = std::min<int64_t>(count, options_.max_read_chunk);
  // With nothing to copy, the buffer may be null and the position may lie past the end, where
  // forming the source pointer would be invalid.
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(count));
  position_ += count;
  if (num_bytes_read) *num_bytes_read = static_cast<int32_t>(count);
  return abi::kResultOk;
}

abi::tresult MemoryStream::Write(const void* buffer, int32_t num_bytes, int32_t* num_bytes_written) {
  ++calls_.writes;
  if (num_bytes_written) *num_bytes_written = 0;
  if (num_bytes < 0 || (buffer == nullptr && num_bytes > 0)) return abi::kInvalidArgument;
  if (options_.fail_writes) return options_.failure_result;
  if (position_ < 0) return abi::kInvalidArgument;
  int64_t count = num_bytes;
  if (options_.max_write_chunk > 0) count = std::min<int64_t>(count, options_.max_write_chunk);
  // An empty write stops here, so it neither pads the stream up to a far position nor passes a
  // null buffer to memcpy.
  if (count == 0) return abi::kResultOk;
  // Comparing by subtraction avoids overflow, as Seek accepts positions close to the 64-bit
  // maximum. At kMaxSize - 4 a write of 4 bytes fits and one of 5 is refused.
  if (position_ > kMaxSize - count) return abi::kOutOfMemory;
  const int64_t end = position_ + count;
  // Must come before the copy, as growing can move the storage. Writing 2 bytes at position 6 of a
  // 4-byte stream makes it 8 long, with bytes 4 and 5 zero. A write inside the data leaves the
  // size alone.
  if (end > static_cast<int64_t>(bytes_.size())) bytes_.resize(static_cast<size_t>(end), 0);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  if (num_bytes_written) *num_bytes_written = static_cast<int32_t>(count);
  return abi::kResultOk;
}

abi::tresult MemoryStream::Seek(int64_t pos, int32_t mode, int64_t* result) {
  ++calls_.seeks;
  if (options_.fail_seeks) return options_.failure_result;
  int64_t base = 0;
  switch (mode) {
    case abi::kIBSeekSet: base = 0; break;
    case abi::kIBSeekCur: base = position_; break;
    case abi::kIBSeekEnd: base = static_cast<int64_t>(bytes_.size()); break;
    default: return abi::kInvalidArgument;
  }
  // Checks that the sum below stays in range. At position 10, a relative move by the maximum minus
  // 5 leaves room for only 5, so it is refused.
  if (pos > 0 && base > std::numeric_limits<int64_t>::max() - pos) return abi::kInvalidArgument;
  const int64_t target = base + pos;
  // In a 10-byte stream, -4 from the end lands on 6, while -11 gives -1 and is refused before
  // position_ changes. There is no check against the end, as Write fills the gap later.
  if (target < 0) return abi::kInvalidArgument;
  position_ = target;
  if (result) *result = position_;
  return abi::kResultOk;
}

abi::tresult MemoryStream::Tell(int64_t* pos) {
  ++calls_.tells;
  if (pos == nullptr) return abi::kInvalidArgument;
  if (options_.fail_tells) return options_.failure_result;
  *pos = position_;
  return abi::kResultOk;
}

}  // namespace vsthost
