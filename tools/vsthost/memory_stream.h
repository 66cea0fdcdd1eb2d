// IBStream over a byte vector, for handing state to a plug-in and taking
// it back. Options make it misbehave the way real host streams can, so a
// plug-in's state handling can be tested against them.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/bstream.h"
#include "vsthost/host_object.h"

namespace vsthost {

struct MemoryStreamOptions {
  // Where the first read or write happens (may lie beyond the end).
  int64_t start_position = 0;
  // Make every call of that kind answer `failure_result`, moving nothing.
  bool fail_reads = false;
  bool fail_writes = false;
  bool fail_seeks = false;
  bool fail_tells = false;
  abi::tresult failure_result = abi::kResultFalse;
  // Above 0: a read moves at most this many bytes yet answers kResultOk, as
  // a stream that delivers its data in pieces does.
  int32_t max_read_chunk = 0;
  // Above 0: a write takes at most this many bytes yet answers kResultOk (a
  // short write).
  int32_t max_write_chunk = 0;
};

// Semantics of the table:
// - read copies min(n, end - position) bytes, 0 at or past the end, and answers kResultOk;
// - write overwrites or extends at the position, filling any gap after the end with zeros;
// - seek moves anywhere from 0 on (also past the end); a negative target or an unknown
//   mode answers kInvalidArgument and leaves the position;
// - a negative count, or a null buffer with a positive count, answers kInvalidArgument;
//   so do read and write while a negative position (SetPosition) is set;
// - queryInterface answers FUnknown and IBStream.
//
// [main-thread] Not thread-safe: one thread at a time, as the host's state calls are.
class MemoryStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes = {}, MemoryStreamOptions options = {});
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  // The pointer to give the plug-in.
  abi::IBStream* Stream() { return &face_; }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int64_t Position() const { return position_; }
  void SetPosition(int64_t position) { position_ = position; }
  MemoryStreamOptions& Options() { return options_; }

  // How often each method was called, failed calls included.
  struct Calls {
    int reads = 0;
    int writes = 0;
    int seeks = 0;
    int tells = 0;
  };
  const Calls& CallCounts() const { return calls_; }
  const RefCount& Refs() const { return refs_; }

 private:
  abi::tresult QueryInterface(const char* iid, void** obj);
  abi::tresult Read(void* buffer, int32_t num_bytes, int32_t* num_bytes_read);
  abi::tresult Write(const void* buffer, int32_t num_bytes, int32_t* num_bytes_written);
  abi::tresult Seek(int64_t pos, int32_t mode, int64_t* result);
  abi::tresult Tell(int64_t* pos);

  static const abi::IBStreamVtbl kVtbl;

  Face<abi::IBStream, MemoryStream> face_;
  RefCount refs_;
  std::vector<uint8_t> bytes_;
  int64_t position_;
  MemoryStreamOptions options_;
  Calls calls_;
};

}  // namespace vsthost
